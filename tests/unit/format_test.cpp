// The printf-style conversions the data files and the progress line are written with: the
// examples the file layout fixes, and the host's snprintf as the reference for everything else.
#include "platform/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The real conversions in use, by their pattern, so that a row reads like the file layout.
std::string Real(const char* pattern, double v) {
  char out[platform::kFormatMax];
  std::size_t n = 0;
  if (std::strcmp(pattern, "%lf") == 0) n = platform::format_fixed(out, v, 6);
  if (std::strcmp(pattern, "%12.8lf") == 0) n = platform::format_fixed(out, v, 8, 12);
  if (std::strcmp(pattern, "%-12.8lf") == 0) n = platform::format_fixed(out, v, 8, 12, true);
  if (std::strcmp(pattern, "%-7.3lf") == 0) n = platform::format_fixed(out, v, 3, 7, true);
  if (std::strcmp(pattern, "%11.8le") == 0) n = platform::format_exp(out, v, 8, 11);
  // Widths no data file uses: the general ways that the inline ones fall back on.
  if (std::strcmp(pattern, "%13.8lf") == 0) n = platform::format_fixed(out, v, 8, 13);
  if (std::strcmp(pattern, "%-9.3lf") == 0) n = platform::format_fixed(out, v, 3, 9, true);
  if (std::strcmp(pattern, "%.8le") == 0) n = platform::format_exp(out, v, 8);
  if (std::strcmp(pattern, "%16.8le") == 0) n = platform::format_exp(out, v, 8, 16);
  return {out, n};
}

const char* const kRealPatterns[] = {"%lf",     "%12.8lf", "%-12.8lf", "%-7.3lf", "%11.8le",
                                     "%13.8lf", "%-9.3lf", "%.8le",    "%16.8le"};

struct RealCase {
  const char* pattern;
  double value;
  const char* text;
};
// clang-format off
const RealCase kRealCases[] = {
    {"%12.8lf", 264.51782528, "264.51782528"},    // twelve characters fill the width exactly
    {"%12.8lf", 64.5, " 64.50000000"},            // one short: a blank in front
    {"%-12.8lf", 15.72125391, "15.72125391 "},    // left-aligned: blanks after
    {"%-12.8lf", 2.05877426, "2.05877426  "},     // two short: two blanks
    {"%11.8le", -0.00002182, "-2.18200000e-05"},  // longer than the width: no blank
    {"%11.8le", 0x1p-1074, "4.94065646e-324"},    // a three-digit exponent
    {"%11.8le", 0.0, "0.00000000e+00"},           // zero has the exponent +00
    {"%lf", 0.0006703, "0.000670"},               // six decimals, whatever the magnitude
    {"%-7.3lf", 29.4, "29.400 "},                 // left-aligned in seven
    {"%-7.3lf", 435.5, "435.500"},                // exactly seven
    {"%-7.3lf", 435.0625, "435.062"},             // an exact half goes to the even digit: down
    {"%-7.3lf", 435.1875, "435.188"},             // and up
    {"%-7.3lf", 9999.99951, "10000.000"},         // a carry through every digit widens it
};
// clang-format on

TEST(FormatReal, Examples) {
  for (const auto& t : kRealCases) {
    SCOPED_TRACE(testing::Message() << t.pattern << " of " << std::hexfloat << t.value);
    EXPECT_EQ(Real(t.pattern, t.value), t.text);
  }
}

// Values where rounding, padding or the exponent is easily got wrong.
// clang-format off
const double kRealValues[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.1,
    1.0 / 3,
    -2.0 / 3,
    0.5,
    2.5,
    0.125,
    0.0000005,
    0.00000000499999999,
    0.000000005,  // halves and near-halves
    0.9999995,
    9.99999999995,
    99999.9999999951,
    999999.9995,  // carries into a new digit
    123456789.123456789,
    1e15,
    9007199254740993.0,
    1e21,
    1e22,
    1e100,
    0x1p-1074,
    0x1p-1022,
    0x1.fffffffffffffp-1023,  // subnormals and their edge
    DBL_MAX,
    -DBL_MAX,
    0x1p+1023,  // the longest fixed output
    kInf,
    -kInf,
    kNaN,
    -kNaN,
};
// clang-format on

// What printf gives. Windows' C library prints a NaN without its sign; POSIX's printf, which
// the data files follow on every system, keeps it: "-nan", the sign taking a blank of the pad.
std::string HostPrintf(const char* pattern, double v) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, v);
  std::string s = text;
  if (std::isnan(v) && std::signbit(v) && s.find('-') == std::string::npos) {
    std::size_t at = s.find('n');
    if (at > 0) {
      s[at - 1] = '-';
    } else {
      if (s.back() == ' ') s.pop_back();  // a left-aligned pad
      s = std::string(1, '-') + s;
    }
  }
  return s;
}

TEST(FormatReal, AsTheHostPrintf) {
  for (const char* pattern : kRealPatterns) {
    for (double v : kRealValues) {
      SCOPED_TRACE(testing::Message() << pattern << " of " << std::hexfloat << v);
      EXPECT_EQ(Real(pattern, v), HostPrintf(pattern, v));
    }
  }
}

// The inline ways and the general ways, each against printf over many reals: the magnitudes of
// a record's values, exact halves of their last decimal and values a bit either side of one.
TEST(FormatReal, RandomRealsAsTheHostPrintf) {
  std::mt19937_64 random(20261226);
  std::uniform_real_distribution<double> log10_of(-12.0, 4.0);
  int differ = 0;
  for (int i = 0; i < 40000; ++i) {
    double v = std::pow(10.0, log10_of(random));
    if (i % 4 == 1) v = (std::floor(v * 1e8) + 0.5) / 1e8;  // a half at the eighth decimal
    if (i % 4 == 2) v = (std::floor(v * 1e3) + 0.5) / 1e3;  // and at the third
    if (i % 4 == 3) v = std::nextafter(v, (i & 8) != 0 ? 0.0 : kInf);
    if ((i & 16) != 0) v = -v;
    for (const char* pattern : kRealPatterns) {
      if (Real(pattern, v) != HostPrintf(pattern, v) && ++differ <= 10) {
        ADD_FAILURE() << pattern << " of " << std::hexfloat << v << ": " << Real(pattern, v)
                      << ", printf " << HostPrintf(pattern, v);
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

// The product in double decides only where its own rounding cannot have moved it across a
// half, and only while it keeps a fraction: wherever it decides, it gives what the exact binary
// value gives. Products of every size up to 2^56, and reals an ulp or two from a half.
TEST(FormatReal, TheProductDecidesAsTheExactWayDoes) {
  std::mt19937_64 random(20261227);
  std::uniform_real_distribution<double> log2_of(-20.0, 56.0);
  int decided = 0;
  int differ = 0;
  for (int i = 0; i < 200000; ++i) {
    const int power = static_cast<int>(random() % 20);
    const double unit = std::pow(10.0, -power);
    double v = std::exp2(log2_of(random)) * unit;
    if (i % 2 == 1) {
      v = (static_cast<double>(random() % 1000000000 >> (random() % 30)) + 0.5) * unit;
      for (int ulps = static_cast<int>(random() % 5) - 2; ulps != 0; ulps += ulps < 0 ? 1 : -1) {
        v = std::nextafter(v, ulps < 0 ? 0.0 : kInf);
      }
    }
    std::uint64_t by_product = 0;
    std::uint64_t exactly = 0;
    if (!platform::format_detail::scaled_by_product(v, power, by_product)) continue;
    if (!platform::format_detail::scaled_exactly(v, power, exactly)) continue;
    ++decided;
    if (by_product != exactly && ++differ <= 10) {
      ADD_FAILURE() << std::hexfloat << v << " times 10^" << power << ": " << by_product
                    << " by the product, " << exactly << " exactly";
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(decided, 50000);  // the product decides most of the products below 2^50
}

// A real that an element line's digits gave is written from the digits: the text must be what
// printf gives for the quotient the decoder computed from them.
struct DecimalCase {
  const char* pattern;
  std::uint64_t digits;  // a day, an angle or a mean motion: its digits; a decay: its eight
  bool negative;         // for the decay only
};
// clang-format off
const DecimalCase kDecimalCases[] = {
    {"%12.8lf", 0, false},           {"%12.8lf", 36600000000, false},  // day 0 and 366
    {"%12.8lf", 99999999, false},    {"%12.8lf", 100000000, false},    // below 1 and 1
    {"%lf", 0, false},               {"%lf", 3599999, false},          // angles 0 and 359.9999
    {"%lf", 5, false},               {"%lf", 9999999, false},          // 0.0005 and 999.9999
    {"%-12.8lf", 99999999, false},   {"%-12.8lf", 1709999999, false},  // mean motions
    {"%-12.8lf", 999999999, false},  {"%-12.8lf", 9999999999, false},  // below 10 and 100
    {"%11.8le", 0, false},           {"%11.8le", 0, true},             // a decay of zero, signed
    {"%11.8le", 1, false},           {"%11.8le", 99999999, true},      // the least and most
    {"%11.8le", 2182, true},         {"%11.8le", 10000000, false},     // four digits; 0.1
};
// clang-format on

std::string FromDigits(const char* pattern, std::uint64_t digits, bool negative) {
  char out[platform::kFormatMax];
  std::size_t n = 0;
  if (std::strcmp(pattern, "%12.8lf") == 0) n = platform::format_decimal_as<8, 8, 12>(out, digits);
  if (std::strcmp(pattern, "%lf") == 0) n = platform::format_decimal_as<6, 4>(out, digits);
  if (std::strcmp(pattern, "%-12.8lf") == 0) {
    n = platform::format_decimal_as<8, 8, 12, true>(out, digits);
  }
  if (std::strcmp(pattern, "%11.8le") == 0) {
    n = platform::format_exp8_decimal_as<11>(out, static_cast<std::uint32_t>(digits), negative);
  }
  return {out, n};
}

double Quotient(const char* pattern, std::uint64_t digits, bool negative) {
  double v = static_cast<double>(digits) / (std::strcmp(pattern, "%lf") == 0 ? 1e4 : 1e8);
  return negative ? -v : v;
}

TEST(FormatDecimal, AsThePrintfOfTheQuotient) {
  std::mt19937_64 random(20261225);
  auto check = [](const char* pattern, std::uint64_t digits, bool negative) {
    SCOPED_TRACE(testing::Message() << pattern << " of the digits " << digits);
    EXPECT_EQ(FromDigits(pattern, digits, negative),
              HostPrintf(pattern, Quotient(pattern, digits, negative)));
  };
  for (const auto& t : kDecimalCases) check(t.pattern, t.digits, t.negative);
  // And digits of every length the columns hold: a day's 11, an angle's 7, a motion's 10 and
  // a decay's 8.
  const std::pair<const char*, std::uint64_t> kRanges[] = {{"%12.8lf", 36700000000},
                                                           {"%lf", 10000000},
                                                           {"%-12.8lf", 10000000000},
                                                           {"%11.8le", 100000000}};
  for (const auto& [pattern, end] : kRanges) {
    for (int i = 0; i < 20000; ++i) {
      std::uint64_t digits = random() % end >> (random() % 34);
      check(pattern, digits, (i & 1) != 0 && std::strcmp(pattern, "%11.8le") == 0);
    }
  }
}

// An eccentricity's seven digits, times 1e-7, go to six decimals by the seventh digit unless it
// is a 5: every such value, against the real's own conversion.
TEST(FormatDecimal, SevenDigitsToSixDecimals) {
  char by_digits[platform::kFormatMax];
  char by_real[platform::kFormatMax];
  int differ = 0;
  for (std::uint32_t d = 0; d < 10000000; ++d) {
    if (d % 10 == 5) continue;
    double real = static_cast<double>(d);
    real *= 1.0E-7;
    std::size_t n = platform::format_decimal_as<6, 6>(by_digits, (d + 5) / 10);
    std::size_t m = platform::format_fixed_as<6>(by_real, real);
    if (n != m || std::memcmp(by_digits, by_real, n) != 0) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

struct LongCase {
  std::int32_t value;
  int width;
  const char* text;
};
// clang-format off
const LongCase kLongCases[] = {
    {0, 0, "0"},                    // zero is one digit
    {8, 0, "8"},                    // a year read as 08 has no leading zero
    {-1, 0, "-1"},                  // a 32-bit -1, as 4294967295 reads
    {INT32_MAX, 0, "2147483647"},   // the largest
    {INT32_MIN, 0, "-2147483648"},  // the one value whose magnitude has no positive twin
    {7, 2, " 7"},                   // %2ld: right-aligned
    {42, 2, "42"},                  // exactly the width
    {-5, 2, "-5"},                  // the sign counts towards the width
    {100, 2, "100"},                // a width never cuts a number
};
// clang-format on

TEST(FormatLong, Table) {
  for (const auto& t : kLongCases) {
    SCOPED_TRACE(testing::Message() << t.value << " width " << t.width);
    char out[platform::kFormatMax];
    EXPECT_EQ(std::string(out, platform::format_long(out, t.value, t.width)), t.text);
  }
}

struct StringCase {
  const char* text;
  int width;
  const char* out;
};
// clang-format off
const StringCase kStringCases[] = {
    {"Y", 0, "Y"},                                 // the plain case
    {"AO-07\n", 0, "AO-07\n"},                     // %s writes a line end it is given as it stands
    {"ISS", 13, "          ISS"},                  // %13s: right-aligned
    {"ABCDEFGHIJKLM", 13, "ABCDEFGHIJKLM"},        // exactly the width
    {"ABCDEFGHIJKLMNOP", 13, "ABCDEFGHIJKLMNOP"},  // a width never cuts the text
    {"", 13, "             "},                     // nothing but the padding
};
// clang-format on

TEST(FormatString, Table) {
  for (const auto& t : kStringCases) {
    SCOPED_TRACE(testing::Message() << '"' << t.text << "\" width " << t.width);
    char out[platform::kFormatMax];
    EXPECT_EQ(std::string(out, platform::format_string(out, t.text, t.width)), t.out);
  }
}

}  // namespace
