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
#include <string>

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
  return {out, n};
}

const char* const kRealPatterns[] = {"%lf", "%12.8lf", "%-12.8lf", "%-7.3lf", "%11.8le"};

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
