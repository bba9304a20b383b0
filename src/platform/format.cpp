#include "platform/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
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

// The data files' reals are written by the million, and to_chars with a precision takes its
// long way for each. For the usual magnitudes the decimals come straight from the exact value
// m * 2^-s of the double: m * 10^precision fits 128 bits, and the shift rounds half to even
// on the bits it drops, as printf does. Returns 0 where it does not apply.
std::size_t fixed_exactly(char* out, double value, int precision) {
  static constexpr std::uint64_t kPow10[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};
  if (precision < 1 || precision > 8 || !(std::fabs(value) < 1e10)) return 0;
  __extension__ using uint128 = unsigned __int128;
  auto bits = std::bit_cast<std::uint64_t>(value);
  auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) m |= std::uint64_t{1} << 52;
  int shift = 1075 - (biased != 0 ? biased : 1);  // at least 19 below 1e10
  std::uint64_t scaled = 0;                       // value * 10^precision, rounded; below 10^18
  if (shift < 128) {
    uint128 exact = uint128{m} * kPow10[precision];
    auto kept = static_cast<std::uint64_t>(exact >> shift);
    uint128 dropped = exact - (uint128{kept} << shift);
    uint128 half = uint128{1} << (shift - 1);
    scaled = kept + (dropped > half || (dropped == half && (kept & 1)) ? 1 : 0);
  }
  std::size_t len = 0;
  if (bits >> 63) out[len++] = '-';
  std::uint64_t unit = kPow10[precision];
  len = put(out, std::to_chars(out + len, out + kFormatMax, scaled / unit));
  out[len++] = '.';
  std::uint64_t decimals = scaled % unit;
  for (int i = precision - 1; i >= 0; --i) {
    out[len + static_cast<std::size_t>(i)] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  return len + static_cast<std::size_t>(precision);
}

}  // namespace

std::size_t format_long(char* out, std::int32_t value, int width) {
  std::size_t len = put(out, std::to_chars(out, out + kFormatMax, value));
  return pad(out, len, width, false);
}

std::size_t format_fixed(char* out, double value, int precision, int width, bool left) {
  std::size_t len = fixed_exactly(out, value, precision);
  if (len == 0) {
    len =
        put(out, std::to_chars(out, out + kFormatMax, value, std::chars_format::fixed, precision));
  }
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
  std::copy_n(text, len, out);
  return pad(out, len, width, false);
}

}  // namespace platform
