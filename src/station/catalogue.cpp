#include "station/catalogue.h"

bool CatalogueNumberOf(std::string_view text, std::uint32_t& number) {
  if (text.empty()) return false;
  std::uint32_t value = 0;
  std::size_t i = 0;
  if (text.size() == 5 && text[0] >= 'A' && text[0] <= 'Z') {
    const int letter = Alpha5Value(text[0]);
    if (letter < 0) return false;
    value = static_cast<std::uint32_t>(letter);
    i = 1;
  } else {
    // Zeros before the digits, as a name list pads its columns, count for nothing.
    while (text.size() - i > 1 && text[i] == '0') ++i;
    if (text.size() - i > 9) return false;
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  number = value;
  return true;
}
