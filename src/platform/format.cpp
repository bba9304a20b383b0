#include "platform/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform {
using namespace format_detail;

namespace {

// to_chars gives "-nan" for a negative NaN as printf does, and the same digits as printf for
// every finite value: both are exact, rounding half to even on the exact binary value.
std::size_t put(char* out, std::to_chars_result r) { return static_cast<std::size_t>(r.ptr - out); }

__extension__ using uint128 = unsigned __int128;

constexpr std::uint64_t kPow10[] = {1,
                                    10,
                                    100,
                                    1000,
                                    10000,
                                    100000,
                                    1000000,
                                    10000000,
                                    100000000,
                                    1000000000,
                                    10000000000,
                                    100000000000,
                                    1000000000000,
                                    10000000000000,
                                    100000000000000,
                                    1000000000000000,
                                    10000000000000000,
                                    100000000000000000,
                                    1000000000000000000,
                                    10000000000000000000u};

template <typename T>
void put_digits_as(char* end, T v, int n) {
  for (; n >= 2; n -= 2) {
    T q = v / 100;
    std::memcpy(end -= 2, kDigitPairs + std::size_t{2} * (v - q * 100), 2);
    v = q;
  }
  if (n == 1) *--end = static_cast<char>('0' + v);
}

void put_digits(char* end, std::uint64_t v, int n) {
  if (v <= 0xFFFFFFFFu) {
    put_digits_as(end, static_cast<std::uint32_t>(v), n);
  } else {
    put_digits_as(end, v, n);
  }
}

int digit_count(std::uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10[n]) ++n;
  return n;
}

// The blanks that bring a text of `len` characters to `width`.
std::size_t fill_for(std::size_t len, int width) {
  auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  return len >= w ? 0 : w - len;
}

// Moves the `len` characters at `out` right so that they end at column `width`, or fills with
// blanks after them when `left`. Returns the padded length.
std::size_t pad(char* out, std::size_t len, int width, bool left) {
  std::size_t fill = fill_for(len, width);
  if (fill == 0) return len;
  if (left) {
    std::memset(out + len, ' ', fill);
  } else {
    std::memmove(out + fill, out, len);
    std::memset(out, ' ', fill);
  }
  return len + fill;
}

}  // namespace

namespace format_detail {

// |value| * 10^power, rounded half to even from the exact value m * 2^-shift of the double, as
// printf rounds; false where it does not fit 64 bits this way (then to_chars does the work).
bool scaled_exactly(double value, int power, std::uint64_t& scaled) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) m |= std::uint64_t{1} << 52;
  // Below 2^34 (about 1.7e10), and m * 10^power, below 2^117, fits 128 bits.
  if (biased >= 1023 + 34 || power < 0 || power > 19) return false;
  int shift = 1075 - (biased != 0 ? biased : 1);
  if (shift >= 128) {
    scaled = 0;  // below 2^-75, so below one half even times 10^19
    return true;
  }
  uint128 exact = uint128{m} * kPow10[power];
  uint128 kept = exact >> shift;
  if (kept >> 63) return false;
  uint128 dropped = exact - (kept << shift);
  uint128 half = uint128{1} << (shift - 1);
  scaled = static_cast<std::uint64_t>(kept) + (dropped > half || (dropped == half && (kept & 1)));
  return true;
}

// The `n` decimal digits of `v`, leading zeros included, ending at `end`: two at a time from
// one division, and in 32 bits where the value allows, as the fast integer formatters do.

}  // namespace format_detail

namespace {

// The `n` digits of `v`, from `p` on: straight through for the widths the data files use.
[[gnu::always_inline]] inline void put_small(char* p, std::uint64_t v, int n) {
  if (n <= 5) {
    put_up_to_5(p, static_cast<std::uint32_t>(v), n);
  } else {
    put_digits(p + n, v, n);
  }
}

// The text of a value scaled by 10^P, with the precision known when built.
// One function of few registers for each precision, calling none: it needs no registers saved.
// `width` is at most kFewBlanks.
template <int P>
[[gnu::noinline]] std::size_t fixed_as(char* out, bool negative, std::uint64_t scaled, int width,
                                       bool left) {
  constexpr std::uint64_t kUnit = kPow10[P];
  std::uint64_t whole = scaled / kUnit;
  auto decimals = static_cast<std::uint32_t>(scaled - whole * kUnit);
  int n = whole < 10 ? 1 : whole < 100 ? 2 : whole < 1000 ? 3 : digit_count(whole);
  std::size_t len = (negative ? 1 : 0) + static_cast<std::size_t>(n + 1 + P);
  std::size_t fill = fill_for(len, width);
  char* p = out;
  if (!left && fill > 0) {
    few_blanks(p);
    p += fill;
  }
  if (negative) *p++ = '-';
  put_small(p, whole, n);
  p += n;
  *p++ = '.';
  put_decimals<P>(p, decimals);
  p += P;
  // The blanks may run past the text's end: `out` has room, and only `len + fill` count.
  if (left && fill > 0) few_blanks(p);
  return len + fill;
}

}  // namespace

std::size_t format_detail::fixed_scaled(char* out, bool negative, std::uint64_t scaled,
                                        int precision, int width, bool left) {
  if (precision == 3) return fixed_as<3>(out, negative, scaled, width, left);
  if (precision == 6) return fixed_as<6>(out, negative, scaled, width, left);
  return fixed_as<8>(out, negative, scaled, width, left);
}

namespace {

// What the product in double cannot decide, by the exact way or else by to_chars: kept out of
// the common path, so that it needs no frame of its own.
[[gnu::noinline]] std::size_t fixed_slow(char* out, double value, int precision, int width,
                                         bool left) {
  std::uint64_t scaled = 0;
  bool usual = (precision == 3 || precision == 6 || precision == 8) && width <= kFewBlanks;
  if (usual && scaled_exactly(value, precision, scaled)) {
    return fixed_scaled(out, std::signbit(value), scaled, precision, width, left);
  }
  std::size_t len =
      put(out, std::to_chars(out, out + kFormatMax, value, std::chars_format::fixed, precision));
  return pad(out, len, width, left);
}

}  // namespace

std::size_t format_detail::long_general(char* out, std::int32_t value, int width) {
  bool negative = value < 0;
  std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  int n = magnitude < 10 ? 1 : magnitude < 100 ? 2 : digit_count(magnitude);
  std::size_t len = static_cast<std::size_t>(n) + (negative ? 1 : 0);
  std::size_t fill = fill_for(len, width);
  if (fill > 0) std::memset(out, ' ', fill);
  char* p = out + fill;
  if (negative) *p++ = '-';
  put_small(p, magnitude, n);
  return len + fill;
}

std::size_t format_detail::fixed_general(char* out, double value, int precision, int width,
                                         bool left) {
  // The precisions the data files use, where the product decides; anything else takes the
  // long way.
  std::uint64_t scaled = 0;
  if ((precision == 3 || precision == 6 || precision == 8) && width <= kFewBlanks &&
      scaled_by_product(value, precision, scaled)) {
    return fixed_scaled(out, std::signbit(value), scaled, precision, width, left);
  }
  return fixed_slow(out, value, precision, width, left);
}

std::size_t format_detail::exp_general(char* out, double value, int precision, int width) {
  // %.8e: the digits format_exp8_as finds, put right by `pad` in any width.
  std::uint64_t scaled = 0;
  int exponent = 0;
  if (precision == 8 && exp8_digits(value, scaled, exponent)) {
    std::size_t len = exp8_text<0>(out, std::signbit(value), scaled, exponent);
    return pad(out, len, width, false);
  }
  std::size_t len = put(
      out, std::to_chars(out, out + kFormatMax, value, std::chars_format::scientific, precision));
  return pad(out, len, width, false);
}

std::size_t format_long(char* out, std::int32_t value, int width) {
  if (width == 0) return format_long_as(out, value);
  return long_general(out, value, width);
}

std::size_t format_fixed(char* out, double value, int precision, int width, bool left) {
  // The data files' patterns take the inline ways that their records are written with.
  if (precision == 6 && width == 0 && !left) return format_fixed_as<6>(out, value);
  if (precision == 8 && width == 12) {
    return left ? format_fixed_as<8, 12, true>(out, value) : format_fixed_as<8, 12>(out, value);
  }
  if (precision == 3 && width == 7 && left) return format_fixed_as<3, 7, true>(out, value);
  return fixed_general(out, value, precision, width, left);
}

std::size_t format_exp(char* out, double value, int precision, int width) {
  if (precision == 8 && width == 11) return format_exp8_as<11>(out, value);
  return exp_general(out, value, precision, width);
}

std::size_t format_string(char* out, const char* text, int width) {
  std::size_t len = std::strlen(text);
  if (len > kFormatMax - 1) len = kFormatMax - 1;
  std::copy_n(text, len, out);
  return pad(out, len, width, false);
}

}  // namespace platform
