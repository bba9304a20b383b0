#include "station/catalogue.h"

namespace {

constexpr std::string_view kAlpha5 = "ABCDEFGHJKLMNPQRSTUVWXYZ";  // A = 10 ... Z = 33

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool CatalogueNumberOf(std::string_view text, std::uint32_t& number) {
  if (text.empty()) return false;
  std::uint32_t value = 0;
  if (text.size() == 5 && text[0] >= 'A' && text[0] <= 'Z' &&
      kAlpha5.find(text[0]) != std::string_view::npos) {
    if (!AllDigits(text.substr(1))) return false;
    value = static_cast<std::uint32_t>(kAlpha5.find(text[0]) + 10);
    text.remove_prefix(1);
  } else {
    if (!AllDigits(text)) return false;
    // Zeros before the digits, as a name list pads its columns, count for nothing.
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 9) return false;
  }
  for (char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  number = value;
  return true;
}
