#include "platform/format.h"

#include <charconv>
#include <cstring>

namespace platform {
namespace {

// Moves the `len` characters at `out` right so that they end at column `width`, or fills with
// blanks after them when `left`. Returns the padded length.
std::size_t pad(char* out, std::size_t len, int width, bool left) {
  auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  if (len >= w) return len;
  std::size_t fill = w - len;
  if (left) {
    std::memset(out + len, ' ', fill);
  } else {
    std::memmove(out + fill, out, len);
    std::memset(out, ' ', fill);
  }
  return w;
}

// to_chars gives "-nan" for a negative NaN as printf does, and the same digits as printf for
// every finite value: both are exact, rounding half to even on the exact binary value.
std::size_t put(char* out, std::to_chars_result r) { return static_cast<std::size_t>(r.ptr - out); }

}  // namespace

std::size_t format_long(char* out, std::int32_t value, int width) {
  std::size_t len = put(out, std::to_chars(out, out + kFormatMax, value));
  return pad(out, len, width, false);
}

std::size_t format_fixed(char* out, double value, int precision, int width, bool left) {
  std::size_t len =
      put(out, std::to_chars(out, out + kFormatMax, value, std::chars_format::fixed, precision));
  return pad(out, len, width, left);
}

std::size_t format_exp(char* out, double value, int precision, int width) {
  std::size_t len = put(
      out, std::to_chars(out, out + kFormatMax, value, std::chars_format::scientific, precision));
  return pad(out, len, width, false);
}

std::size_t format_string(char* out, const char* text, int width) {
  std::size_t len = std::strlen(text);
  if (len > kFormatMax - 1) len = kFormatMax - 1;
  std::memcpy(out, text, len);
  return pad(out, len, width, false);
}

}  // namespace platform
