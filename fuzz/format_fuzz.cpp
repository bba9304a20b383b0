// Fuzzes the data files' number formats against the host's snprintf, which rounds exactly as
// they must. Eight bytes are taken as the bits of a double (any value, NaN and infinity
// included), and as the digits of a field that an element line gives; other input as a decimal
// number, as a configuration or element field would give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "harness.h"
#include "platform/format.h"

namespace {

// The `n` characters a conversion wrote against snprintf's for `pattern`, whose width and
// precision are "*".
void same_as_printf(const char* got, std::size_t n, const char* pattern, int width, int precision,
                    double v) {
  FUZZ_CHECK(n <= platform::kFormatMax);
  char want[platform::kFormatMax + 64];
  int m = std::snprintf(want, sizeof want, pattern, width, precision, v);
  FUZZ_CHECK(m >= 0 && static_cast<std::size_t>(m) < sizeof want);
  FUZZ_CHECK(std::string_view(got, n) == std::string_view(want, static_cast<std::size_t>(m)));
}

const char* fixed_pattern(bool left) { return left ? "%-*.*f" : "%*.*f"; }

void check_fixed(double v, int precision, int width, bool left) {
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_fixed(got, v, precision, width, left);
  same_as_printf(got, n, fixed_pattern(left), width, precision, v);
}

void check_exp(double v) {
  char got[platform::kFormatMax + 1];
  same_as_printf(got, platform::format_exp(got, v, 8, 11), "%*.*e", 11, 8, v);
}

// The patterns fixed when built, which a record's usual values take.
template <int Precision, int Width, bool Left>
void check_fixed_as(double v) {
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_fixed_as<Precision, Width, Left>(got, v);
  same_as_printf(got, n, fixed_pattern(Left), Width, Precision, v);
}

void check_exp_as(double v) {
  char got[platform::kFormatMax + 1];
  same_as_printf(got, platform::format_exp8_as<11>(got, v), "%*.*e", 11, 8, v);
}

// A field's digits as the decoder reads them, written from the digits: the text must be that
// of the real the decoder computes from them.
template <int Precision, int Scale, int Width, bool Left>
void check_decimal(std::uint64_t digits, double real) {
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_decimal_as<Precision, Scale, Width, Left>(got, digits);
  same_as_printf(got, n, fixed_pattern(Left), Width, Precision, real);
}

void check_digits(std::uint64_t bits) {
  // A day of up to 11 digits, an angle's 7, a mean motion's 10, a decay's 8, an eccentricity's 7.
  std::uint64_t day = bits % 36700000000;
  check_decimal<8, 8, 12, false>(day, static_cast<double>(day) / 1e8);
  auto angle = static_cast<std::uint32_t>(bits % 10000000);
  check_decimal<6, 4, 0, false>(angle, static_cast<double>(angle) / 1e4);
  std::uint64_t motion = bits % 10000000000;
  check_decimal<8, 8, 12, true>(motion, static_cast<double>(motion) / 1e8);
  auto decay = static_cast<std::uint32_t>(bits % 100000000);
  bool negative = (bits >> 63) != 0;
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_exp8_decimal_as<11>(got, decay, negative);
  double rate = static_cast<double>(decay) / 1e8;
  same_as_printf(got, n, "%*.*e", 11, 8, negative ? -rate : rate);
  // Seven digits to six decimals, but for a last digit of 5: the real's own rounding.
  auto eccentricity = static_cast<std::uint32_t>(bits % 10000000);
  if (eccentricity % 10 != 5) {
    double real = static_cast<double>(eccentricity);
    real *= 1.0E-7;
    check_decimal<6, 6, 0, false>((eccentricity + 5) / 10, real);
  }
}

void check_long(std::int32_t v, int width) {
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_long(got, v, width);
  char want[32];
  int m = std::snprintf(want, sizeof want, "%*ld", width, static_cast<long>(v));
  FUZZ_CHECK(std::string_view(got, n) == std::string_view(want, static_cast<std::size_t>(m)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double v = 0;
  if (size == sizeof v) {
    std::memcpy(&v, data, sizeof v);
    std::uint64_t bits = 0;
    std::memcpy(&bits, data, sizeof bits);
    check_digits(bits);
  } else {
    std::string text(reinterpret_cast<const char*>(data), size);
    v = std::strtod(text.c_str(), nullptr);
  }
  // Every pattern a data file writes a real with: %lf, %12.8lf, %-12.8lf, %-7.3lf, %11.8le.
  check_fixed(v, 6, 0, false);
  check_fixed(v, 8, 12, false);
  check_fixed(v, 8, 12, true);
  check_fixed(v, 3, 7, true);
  check_exp(v);
  check_fixed_as<6, 0, false>(v);
  check_fixed_as<8, 12, false>(v);
  check_fixed_as<8, 12, true>(v);
  check_fixed_as<3, 7, true>(v);
  check_exp_as(v);
  // The reals that the converter makes: the eccentricity's digits scaled down.
  check_fixed(v * 1.0E-7, 6, 0, false);
  if (size >= 4) {
    std::int32_t l = 0;
    std::memcpy(&l, data, sizeof l);
    check_long(l, 0);
    check_long(l, 2);
  }
  return 0;
}
