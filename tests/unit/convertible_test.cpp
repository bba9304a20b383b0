// What --select asks of a set before it is written: that the run would convert its two lines
// as they stand.
#include "downloads/convertible.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kL1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kL2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// `line` with column `col` (from 1) made `c`, and its check digit made right again.
std::string With(std::string line, std::size_t col, char c) {
  line[col - 1] = c;
  int sum = 0;
  for (std::size_t i = 0; i < 68; ++i) {
    if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
    if (line[i] == '-') ++sum;
  }
  line[68] = static_cast<char>('0' + sum % 10);
  return line;
}

struct Case {
  const char* why;
  std::string line1, line2;
  std::string said;
};
// clang-format off
const Case kCases[] = {
    {"a good set", kL1, kL2, ""},
    {"Alpha-5 numbers in both lines convert", With(With(kL1, 3, 'E'), 4, '8'),
     With(With(kL2, 3, 'E'), 4, '8'), ""},
    {"a line cut short", kL1.substr(0, 60), kL2, "line 1 has 60 columns, not 69"},
    {"a line that runs on", kL1, kL2 + "0", "line 2 has 70 columns, not 69"},
    {"a control byte", With(kL1, 20, '\x1B'), kL2,
     "line 1 holds a byte that is no printable character, in column 20"},
    {"no check digit", kL1, kL2.substr(0, 68) + " ", "line 2 has no check digit in column 69"},
    {"a wrong check digit", kL1.substr(0, 68) + "0", kL2,
     "line 1's check digit is 0, but its columns give 7"},
    {"lines of two satellites", kL1, With(kL2, 7, '5'),
     "line 1 is of catalogue number 25544, line 2 of 25545"},
    {"an epoch day that is no number", With(kL1, 21, 'x'), kL2,
     "line 1's epoch day is no number"},
    {"a mean motion that is no number", kL1, With(kL2, 53, 'x'),
     "line 2's mean motion is no number"},
    {"what follows the decay rate is written nowhere, so need not convert",
     With(kL1, 46, 'x'), kL2, ""},
};
// clang-format on

TEST(WhyNotConverting, Table) {
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.why);
    EXPECT_EQ(WhyNotConverting(t.line1, t.line2), t.said);
  }
}

}  // namespace
