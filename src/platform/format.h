// printf-style writing of the conversions the data files and the console use. Each function
// writes into `out`, which holds at least kFormatMax characters, and returns the length written;
// no terminator is added.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

// Room for any 64-bit real in fixed notation with eight decimals, its sign and its padding.
inline constexpr std::size_t kFormatMax = 352;

std::size_t format_long(char* out, std::int32_t value, int width = 0);           // %ld %2ld
std::size_t format_fixed(char* out, double value, int precision, int width = 0,  // %lf %12.8lf
                         bool left = false);                                     // %-7.3lf
std::size_t format_exp(char* out, double value, int precision, int width = 0);   // %11.8le
std::size_t format_string(char* out, const char* text, int width = 0);           // %s %13s
// (format_string copies at most kFormatMax - 1 characters of `text`)

// The data files' own patterns, fixed when built, so that a record's usual values are written
// inline. format_long, format_fixed and format_exp take these same ways for these patterns.
template <int Precision, int Width = 0, bool Left = false>
std::size_t format_fixed_as(char* out, double value);  // %lf %12.8lf %-12.8lf %-7.3lf
template <int Width>
std::size_t format_exp8_as(char* out, double value);        // %11.8le
std::size_t format_long_as(char* out, std::int32_t value);  // %ld
// The same patterns for a real that is the double nearest to digits / 10^Scale (eight decimals
// at most, below 10^15 in all), the quotient of an element line's own digits: its text is those
// digits. Where both apply they write what format_fixed_as and format_exp8_as write.
template <int Precision, int Scale, int Width = 0, bool Left = false>
std::size_t format_decimal_as(char* out, std::uint64_t digits);
template <int Width>
std::size_t format_exp8_decimal_as(char* out, std::uint32_t digits, bool negative);  // /10^8

namespace format_detail {

inline constexpr double kPow10Double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                          1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                          1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

constexpr std::uint64_t pow10(int n) { return n == 0 ? 1 : 10 * pow10(n - 1); }

// |value| * 10^power rounded as printf rounds it, by one product in double where that
// product is far enough from a half that its own rounding cannot have moved it across: its
// error is at most half a unit of its last place, below x * 2^-52, and the margin is four
// times that. False near a half, and for magnitudes where the product has no fraction left to
// see: there the exact way decides.
[[gnu::always_inline]] inline bool scaled_by_product(double value, int power,
                                                     std::uint64_t& scaled) {
  double x = std::fabs(value) * kPow10Double[power];
  if (!(x < 0x1p50)) return false;
  // Below 2^50 the whole part and the fraction are exact, and a signed conversion is one
  // instruction where an unsigned one is several.
  auto whole = static_cast<std::int64_t>(x);
  double fraction = x - static_cast<double>(whole);
  double margin = x * 0x1p-50 + 0x1p-1000;
  if (!(std::fabs(fraction - 0.5) > margin)) return false;
  scaled = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  return true;
}

// The same from the exact binary value, for what the product cannot decide; false where it
// does not fit 64 bits.
bool scaled_exactly(double value, int power, std::uint64_t& scaled);

// The ways out of the inline paths: the general conversions, and the digits of a scaled value
// whose whole part has four digits or more.
std::size_t fixed_general(char* out, double value, int precision, int width, bool left);
std::size_t fixed_scaled(char* out, bool negative, std::uint64_t scaled, int precision, int width,
                         bool left);
std::size_t exp_general(char* out, double value, int precision, int width);
std::size_t long_general(char* out, std::int32_t value, int width);

// Two digits at a time, as the fast integer formatters do.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

[[gnu::always_inline]] inline void put2(char* p, std::uint32_t v) {
  std::memcpy(p, kDigitPairs + std::size_t{2} * v, 2);
}
[[gnu::always_inline]] inline void put4(char* p, std::uint32_t v) {
  std::uint32_t high = v / 100;
  put2(p, high);
  put2(p + 2, v - high * 100);
}

// The `n` digits, 1 to 5, of `v` from `p` on.
[[gnu::always_inline]] inline void put_up_to_5(char* p, std::uint32_t v, int n) {
  switch (n) {
    case 1:
      *p = static_cast<char>('0' + v);
      return;
    case 2:
      put2(p, v);
      return;
    case 3:
      *p = static_cast<char>('0' + v / 100);
      put2(p + 1, v % 100);
      return;
    case 4:
      put4(p, v);
      return;
    default:
      *p = static_cast<char>('0' + v / 10000);
      put4(p + 1, v % 10000);
  }
}

// The P decimals, below 10^P, from `p` on: in pairs, with the splits known when built.
template <int P>
[[gnu::always_inline]] inline void put_decimals(char* p, std::uint32_t v) {
  if constexpr (P == 8) {
    std::uint32_t high = v / 10000;
    put4(p, high);
    put4(p + 4, v - high * 10000);
  } else if constexpr (P == 6) {
    std::uint32_t high = v / 10000;
    put2(p, high);
    put4(p + 2, v - high * 10000);
  } else {
    static_assert(P == 3);
    std::uint32_t high = v / 100;
    *p = static_cast<char>('0' + high);
    put2(p + 1, v - high * 100);
  }
}

// Up to 16 blanks at `p`, which has room for kFormatMax characters, in one store: the widths of
// the data files' fields call for no more.
inline constexpr int kFewBlanks = 16;
[[gnu::always_inline]] inline void few_blanks(char* p) {
  static constexpr char kBlanks[kFewBlanks + 1] = "                ";
  std::memcpy(p, kBlanks, kFewBlanks);
}

}  // namespace format_detail

namespace format_detail {

// Each whole part below 1000 as three places, blanks before its digits, then how many digits.
struct whole_places {
  char text[1000][4];
};
constexpr whole_places make_whole_places() {
  whole_places t{};
  for (int v = 0; v < 1000; ++v) {
    char* e = t.text[v];
    int n = v < 10 ? 1 : v < 100 ? 2 : 3;
    e[0] = n == 3 ? static_cast<char>('0' + v / 100) : ' ';
    e[1] = n >= 2 ? static_cast<char>('0' + v / 10 % 10) : ' ';
    e[2] = static_cast<char>('0' + v % 10);
    e[3] = static_cast<char>(n);
  }
  return t;
}
inline constexpr whole_places kWholePlaces = make_whole_places();

// The text of a value scaled by 10^Precision, `scaled`, whose whole part has at most three
// digits, as every real of the data files has. Without a sign, it is made in three places for
// the whole part, the point and the decimals, with no branch on the number of digits: put
// right in a width of that many places or more, the blanks before the digits are the pad;
// otherwise the text is taken from its first digit, with blanks after it for a pad on the
// right.
template <int Precision, int Width, bool Left>
[[gnu::always_inline]] inline std::size_t fixed_text(char* out, bool negative,
                                                     std::uint64_t scaled) {
  static_assert(Precision == 3 || Precision == 6 || Precision == 8);
  static_assert(Width >= 0 && Width <= kFewBlanks);
  constexpr std::uint64_t kUnit = pow10(Precision);
  constexpr std::size_t kPlaces = 4 + Precision;
  auto whole = static_cast<std::uint32_t>(scaled / kUnit);
  auto decimals = static_cast<std::uint32_t>(scaled - whole * kUnit);
  if (!negative) {
    if constexpr (!Left && Width >= kPlaces) {
      char* p = out;
      if constexpr (Width > kPlaces) {
        few_blanks(p);
        p += Width - kPlaces;
      }
      std::memcpy(p, kWholePlaces.text[whole], 4);
      p[3] = '.';
      put_decimals<Precision>(p + 4, decimals);
      return Width;
    } else if constexpr (Left || Width == 0) {
      char t[kPlaces + kFewBlanks];
      std::memcpy(t, kWholePlaces.text[whole], 4);
      auto n = static_cast<std::size_t>(static_cast<unsigned char>(t[3]));
      t[3] = '.';
      put_decimals<Precision>(t + 4, decimals);
      few_blanks(t + kPlaces);
      // Sixteen characters from the first digit: the text, then blanks that a pad may take.
      std::memcpy(out, t + 3 - n, kFewBlanks);
      std::size_t len = n + 1 + Precision;
      return len >= Width ? len : Width;
    }
  }
  // A sign, or a width that neither way serves: the general way, out of line.
  return fixed_scaled(out, negative, scaled, Precision, Width, Left);
}

// The text of a real's nine digits, `scaled` (10^8 to 10^9 - 1, or 0 for a zero), the real
// being scaled times 10^(exponent - 8), the exponent of two digits.
template <int Width>
[[gnu::always_inline]] inline std::size_t exp8_text(char* out, bool negative, std::uint64_t scaled,
                                                    int exponent) {
  std::size_t len = negative ? 15 : 14;
  std::size_t fill = len >= Width ? 0 : Width - len;
  char* p = out;
  if (fill > 0) {
    few_blanks(p);
    p += fill;
  }
  if (negative) *p++ = '-';
  auto digits = static_cast<std::uint32_t>(scaled);
  std::uint32_t first = digits / 100000000;
  *p++ = static_cast<char>('0' + first);
  *p++ = '.';
  put_decimals<8>(p, digits - first * 100000000);
  p += 8;
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  put2(p, static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent));
  return len + fill;
}

// The nine digits of a real of %.8e, scaled (10^8 to 10^9 - 1), and its exponent: from the
// value scaled by the power of ten that brings them before the point, the exponent being the
// one that leaves the rounded digits between 10^8 and 10^9, as printf's is. The binary
// exponent gives it to within one. False for a magnitude outside 1e-11 to 1e3 and where
// neither the product nor the exact way decides: to_chars does those.
[[gnu::always_inline]] inline bool exp8_digits(double value, std::uint64_t& scaled, int& exponent) {
  double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-11 && magnitude < 1e3)) return false;
  // 2^b <= magnitude < 2^(b+1), and b * log10(2) in fixed point, floored.
  int b = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7FF) - 1023;
  exponent = (b * 78913) >> 18;
  for (int tries = 0; tries < 3; ++tries) {
    int power = 8 - exponent;
    if (power < 0 || power > 19) return false;
    if (!scaled_by_product(value, power, scaled) && !scaled_exactly(value, power, scaled)) {
      return false;
    }
    if (scaled >= pow10(9)) {
      ++exponent;
    } else if (scaled < pow10(8)) {
      --exponent;
    } else {
      // The exponent is -12 to 2 here: two digits, so the text is 14 or 15 characters.
      return true;
    }
  }
  return false;
}

}  // namespace format_detail

template <int Precision, int Width, bool Left>
[[gnu::always_inline]] inline std::size_t format_fixed_as(char* out, double value) {
  using namespace format_detail;
  std::uint64_t scaled = 0;
  if (!scaled_by_product(value, Precision, scaled)) {
    return fixed_general(out, value, Precision, Width, Left);
  }
  bool negative = std::signbit(value);
  if (scaled >= 1000 * pow10(Precision)) {
    return fixed_scaled(out, negative, scaled, Precision, Width, Left);
  }
  return fixed_text<Precision, Width, Left>(out, negative, scaled);
}

template <int Width>
[[gnu::always_inline]] inline std::size_t format_exp8_as(char* out, double value) {
  using namespace format_detail;
  std::uint64_t scaled = 0;
  int exponent = 0;
  if (!exp8_digits(value, scaled, exponent)) return exp_general(out, value, 8, Width);
  return exp8_text<Width>(out, std::signbit(value), scaled, exponent);
}

// The double nearest to digits / 10^Scale is within digits * 2^-53 times 10^-Scale of it, so
// times 10^Precision it lies within a quarter of digits * 10^(Precision - Scale) while that is
// below 2^51: printf's rounding gives that integer, and the text is the digits themselves.
template <int Precision, int Scale, int Width, bool Left>
[[gnu::always_inline]] inline std::size_t format_decimal_as(char* out, std::uint64_t digits) {
  using namespace format_detail;
  static_assert(Scale >= 0 && Scale <= Precision);
  std::uint64_t scaled = digits * pow10(Precision - Scale);
  if (scaled >= 1000 * pow10(Precision)) {
    return fixed_scaled(out, false, scaled, Precision, Width, Left);
  }
  return fixed_text<Precision, Width, Left>(out, false, scaled);
}

// So too for the exponent form: a quotient of at most eight digits has nine exact ones, and
// the double's error, far below half the ninth's unit, cannot round them.
template <int Width>
[[gnu::always_inline]] inline std::size_t format_exp8_decimal_as(char* out, std::uint32_t digits,
                                                                 bool negative) {
  using namespace format_detail;
  if (digits == 0) return exp8_text<Width>(out, negative, 0, 0);
  // With n digits, times 10^(9 - n) they are nine, and the real is 10^(n - 9) times that.
  int n = 1;
  while (n < 8 && digits >= pow10(n)) ++n;
  return exp8_text<Width>(out, negative, digits * pow10(9 - n), n - 9);
}

[[gnu::always_inline]] inline std::size_t format_long_as(char* out, std::int32_t value) {
  using namespace format_detail;
  if (value < 0 || value >= 100000) return long_general(out, value, 0);
  auto v = static_cast<std::uint32_t>(value);
  int n = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
  put_up_to_5(out, v, n);
  return static_cast<std::size_t>(n);
}

}  // namespace platform
