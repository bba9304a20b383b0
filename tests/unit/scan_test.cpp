// The scanner against the rules a DOS C library with a 32-bit long followed: widths, signs, the
// 32-bit wrap, correctly rounded reals, and failures that leave their target and stop a pattern.
#include "platform/scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Where the cursor must stand after a successful conversion; nullptr: a failure, which leaves
// nothing the pattern goes on from.
struct LongCase {
  const char* text;
  int width;
  bool ok;
  std::int32_t value;
  const char* rest;
};
// clang-format off
const LongCase kLongCases[] = {
    {"123", 0, true, 123, ""},          // the plain case
    {"  123", 2, true, 12, "3"},        // skipped white space does not count towards the width
    {"\t\n\v\f\r 5", 1, true, 5, ""},   // every white space scanf skips, CR among them
    {"+7", 0, true, 7, ""},             // a plus sign is allowed
    {"-123", 3, true, -12, "3"},        // the sign counts towards the width
    {"12 34", 0, true, 12, " 34"},      // a blank ends the number and stays
    {"1.5", 0, true, 1, ".5"},          // a point ends an integer
    {"100ergs", 0, true, 100, "ergs"},  // the longest run of digits is taken
    {"0x10", 0, true, 0, "x10"},        // decimal only: no hex prefix
    {"00000000000000000042", 0, true, 42, ""},  // leading zeros never saturate
    {"2147483647", 0, true, INT32_MAX, ""},     // the largest value as itself
    {"2147483648", 0, true, INT32_MIN, ""},     // above INT32_MAX the 32-bit pattern is kept
    {"-2147483648", 0, true, INT32_MIN, ""},    // the smallest as itself
    {"4294967295", 0, true, -1, ""},            // 2^32 - 1 is the pattern of -1
    {"-4294967295", 0, true, 1, ""},            // negated as a 32-bit pattern
    {"4294967296", 0, true, INT32_MAX, ""},     // past 2^32 - 1 it saturates
    {"-4294967296", 0, true, INT32_MIN, ""},    // and with a minus to the other end
    {"99999999999999999999999x", 0, true, INT32_MAX, "x"},  // saturated, yet every digit taken
    {"18446744073709551617", 0, true, INT32_MAX, ""},       // past 2^64 too: no wrap to 1
    {"4294967296", 5, true, 42949, "67296"},                // the width cuts before any saturation
    {"12", 1, true, 1, "2"},                                // %1d: one digit only
    {"-5", 1, false, 7, nullptr},     // %1d: the sign takes its only character
    {"-", 0, false, 7, nullptr},      // a lone sign is no number; the target stays
    {"+", 0, false, 7, nullptr},      // nor is a lone plus
    {"- 5", 0, false, 7, nullptr},    // no blank between sign and digits
    {"+-5", 0, false, 7, nullptr},    // one sign at most
    {"x1", 0, false, 7, nullptr},     // a letter where the number should begin
    {"", 0, false, 7, nullptr},       // an empty line
    {" \r\n", 0, false, 7, nullptr},  // white space only
};
// clang-format on

TEST(ScanLong, Table) {
  for (const auto& t : kLongCases) {
    SCOPED_TRACE(testing::Message() << '"' << t.text << "\" width " << t.width);
    platform::cursor c{t.text};
    std::int32_t v = 7;  // what a failed conversion must leave alone
    EXPECT_EQ(platform::scan_long(c, t.width, v), t.ok);
    EXPECT_EQ(v, t.value);
    if (t.rest) {
      EXPECT_STREQ(c.p, t.rest);
    }
  }
}

struct DoubleCase {
  const char* text;
  int width;
  bool ok;
  double value;
  const char* rest;
};
// clang-format off
const DoubleCase kDoubleCases[] = {
    {"0.1", 0, true, 0x1.999999999999ap-4, ""},           // not exact in binary: the nearest double
    {"264.51782528", 0, true, 0x1.0884903292a46p+8, ""},  // an epoch day as elements hold it
    {"   -1.5e3", 6, true, -1500, ""},                    // skipped white space does not count
    {"12345678", 4, true, 1234, "5678"},                  // the width ends the field
    {"  1.25", 3, true, 0x1.3333333333333p+0, "5"},       // the width ends the field mid-number
    {"-.5", 0, true, -0.5, ""},                           // no digit before the point
    {"+5.", 0, true, 5, ""},                              // a plus sign, no digit after the point
    {"-0", 0, true, -0.0, ""},                            // the sign of a zero is kept
    {"1E-2", 0, true, 0x1.47ae147ae147bp-7, ""},          // a capital E and a signed exponent
    {"1e+x", 0, true, 1, "e+x"},                // an exponent needs a digit, else it stays
    {"1e", 0, true, 1, "e"},                    // an e at the end of the line stays
    {"1e5", 2, true, 1, "e5"},                  // the width cuts the exponent off
    {"100ergs", 0, true, 100, "ergs"},          // an e that begins a word stays
    {"0x10", 0, true, 0, "x10"},                // decimal only
    {"1.5.5", 0, true, 1.5, ".5"},              // one point at most
    {"9007199254740993", 0, true, 0x1p53, ""},  // an exact half goes to the even neighbour
    // ...unless a digit far out tips it: rounding sees every digit
    {"9007199254740993.00000000000000000001", 0, true, 0x1.0000000000001p53, ""},
    {"2.2250738585072011e-308", 0, true, 0x0.fffffffffffffp-1022, ""},  // the largest subnormal
    {"4.9406564584124654e-324", 0, true, 0x1p-1074, ""},                // the smallest subnormal
    {"2.4703282292062328e-324", 0, true, 0x1p-1074, ""},  // just above half of it: rounds up
    {"2.4703282292062327e-324", 0, true, 0.0, ""},        // just below: zero
    {"1e-400", 0, true, 0.0, ""},                         // underflow: zero, as strtod gives
    {"-1e-400", 0, true, -0.0, ""},                       // with its sign
    {"1.7976931348623158e308", 0, true, 0x1.fffffffffffffp1023, ""},  // still the largest
    {"1.7976931348623159e308", 0, true, kInf, ""},  // past the halfway point: infinity
    {"1e400", 0, true, kInf, ""},                   // overflow: infinity, as strtod gives
    {"-1e400", 0, true, -kInf, ""},                 // with its sign
    {"-", 0, false, 7, nullptr},                    // no number begins: the target stays
    {".", 0, false, 7, nullptr},                    // a point without a digit
    {"-.", 0, false, 7, nullptr},                   // the same behind a sign
    {"+.e1", 0, false, 7, nullptr},                 // and with an exponent
    {"e5", 0, false, 7, nullptr},                   // an exponent is no number on its own
    {"inf", 0, false, 7, nullptr},                  // inf and nan are never read
    {"-infinity", 0, false, 7, nullptr},            // nor with a sign, spelt out
    {"nan", 0, false, 7, nullptr},                  // nan no more than inf
    {"x", 0, false, 7, nullptr},                    // a letter
    {"+-1", 0, false, 7, nullptr},                  // one sign at most
    {"", 0, false, 7, nullptr},                     // an empty line
    {"\t\n", 0, false, 7, nullptr},                 // white space only
};
// clang-format on

TEST(ScanDouble, Table) {
  for (const auto& t : kDoubleCases) {
    SCOPED_TRACE(testing::Message() << '"' << t.text << "\" width " << t.width);
    platform::cursor c{t.text};
    double v = 7;
    EXPECT_EQ(platform::scan_double(c, t.width, v), t.ok);
    // Bits, not values: -0 against 0 and an infinity must show.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(t.value))
        << std::hexfloat << v << " against " << t.value;
    if (t.rest) {
      EXPECT_STREQ(c.p, t.rest);
    }
  }
}

struct StringCase {
  const char* text;
  int width;
  std::size_t cap;  // the size of the target
  bool ok;
  const char* value;
  const char* rest;
};
// clang-format off
const StringCase kStringCases[] = {
    {"AO-07", 13, 14, true, "AO-07", ""},            // the plain case
    {"  AO-07\n", 13, 14, true, "AO-07", "\n"},      // blanks before skipped, the line end stays
    {"OSCAR 10\n", 13, 14, true, "OSCAR", " 10\n"},  // a blank ends the token
    {"A\tB", 13, 14, true, "A", "\tB"},              // so does a tab
    {"ABCDEFGHIJKLMNOP", 13, 14, true, "ABCDEFGHIJKLM", "NOP"},     // at most width characters
    {"   ABCDEFGHIJKLMNOP", 13, 14, true, "ABCDEFGHIJKLM", "NOP"},  // blanks not counted
    {"ABCDEFG", 13, 4, true, "ABC", ""},        // a small target is never overrun
    {"", 13, 14, false, "keep", nullptr},       // nothing to take: the target stays
    {" \r\n", 13, 14, false, "keep", nullptr},  // white space only
};
// clang-format on

TEST(ScanString, Table) {
  for (const auto& t : kStringCases) {
    SCOPED_TRACE(testing::Message() << '"' << t.text << "\" cap " << t.cap);
    platform::cursor c{t.text};
    auto out = std::make_unique<char[]>(t.cap);  // exactly the target's size, for ASan
    std::strncpy(out.get(), "keep", t.cap - 1);
    out[t.cap - 1] = '\0';
    EXPECT_EQ(platform::scan_string(c, t.width, out.get(), t.cap), t.ok);
    EXPECT_STREQ(out.get(), t.value);
    if (t.rest) {
      EXPECT_STREQ(c.p, t.rest);
    }
  }
}

struct SkipCase {
  const char* text;
  int width;
  bool ok;
  const char* rest;
};
// clang-format off
const SkipCase kSkipCases[] = {
    {"1 25544U", 2, true, "25544U"},  // the line number and its blank, as an element line
    {"   5", 2, true, " 5"},          // blanks are characters like any other here
    {"\r\nx", 2, true, "x"},          // and so is a line end
    {"ab", 2, true, ""},              // exactly the characters that remain
    {"a", 2, false, nullptr},         // fewer than the width remain: a failure
    {"ab\0cd", 3, false, nullptr},    // NUL ends the line
    {"", 1, false, nullptr},          // an empty line has not even one
};
// clang-format on

TEST(SkipChars, Table) {
  for (const auto& t : kSkipCases) {
    SCOPED_TRACE(testing::Message() << '"' << t.text << "\" width " << t.width);
    platform::cursor c{t.text};
    EXPECT_EQ(platform::skip_chars(c, t.width), t.ok);
    if (t.rest) {
      EXPECT_STREQ(c.p, t.rest);
    }
  }
}

// A whole pattern: the targets are an integer, a real and a token, in that order.
struct PatternCase {
  const char* why;
  platform::pattern<3> pattern;
  const char* line;
  int filled;
  std::int32_t n;
  double x;
  const char* s;
};
// clang-format off
const PatternCase kPatternCases[] = {
    {"every target filled", "%ld%lf%13s", "12 3.5 AO-07", 3, 12, 3.5, "AO-07"},
    {"the first fails: nothing changes", "%ld%lf%13s", "x 3.5 AO-07", 0, 7, 7, "keep"},
    {"the second fails: it and the third keep their values", "%ld%lf%13s", "12 x AO-07", 1, 12, 7,
     "keep"},
    {"the line ends before the last", "%ld%lf%13s", "12 3.5 \r\n", 2, 12, 3.5, "keep"},
    {"a NUL ends the line for every later conversion", "%ld%lf%13s", "12\0 3.5 AO-07", 1, 12, 7,
     "keep"},
    {"discarded fields between the targets", "%*2c%ld%*3c%lf%*c%13s", "1 12abc3.5xAO-07", 3, 12,
     3.5, "AO-07"},
    {"a discarded field that fails stops the pattern", "%*5c%ld%lf%13s", "1234", 0, 7, 7, "keep"},
    {"%1d leaves the next digit to the next conversion", "%1d%lf%13s", "12 x", 3, 1, 2, "x"},
    {"widths next to each other split a field", "%2ld%3lf%13s", "12345678", 3, 12, 345, "678"},
};
// clang-format on

TEST(Scan, StopsAtTheFirstFailure) {
  for (const auto& t : kPatternCases) {
    SCOPED_TRACE(t.why);
    std::int32_t n = 7;
    double x = 7;
    char s[14] = "keep";
    EXPECT_EQ(platform::scan(t.line, t.pattern, n, x, s), t.filled);
    EXPECT_EQ(n, t.n);
    EXPECT_EQ(x, t.x);
    EXPECT_STREQ(s, t.s);
  }
}

TEST(Scan, NarrowAndUnsignedTargets) {
  // Unsigned 32-bit fields are read as signed decimal and keep the bit pattern either way.
  std::uint32_t u = 0;
  EXPECT_EQ(platform::scan("-1", "%ld", u), 1);
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_EQ(platform::scan("2147483648", "%ld", u), 1);
  EXPECT_EQ(u, 0x80000000u);
  // The line number of an element line is one digit into a 16-bit field.
  std::int16_t line = 9;
  EXPECT_EQ(platform::scan("1 25544U", "%1d", line), 1);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(platform::scan("x", "%1d", line), 0);
  EXPECT_EQ(line, 1);
}

}  // namespace
