// The rules of an element set's two lines that the stages share: the check digit of column 69
// and the century of the two-digit epoch year.
#include "station/element_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ElementLines, CheckDigitOfTheFirst68Columns) {
  const std::string iss1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
  const std::string iss2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";
  struct Case {
    std::string line;
    int digit;
  } cases[] = {
      {iss1, 7},
      {iss2, 7},
      {iss1.substr(0, 68) + "9\n", 7},                     // column 69 and beyond count for nothing
      {"1 25544U 98067A   08264.51782528 +.00002182", 2},  // a plus sign, letters, points: 0
      {"1 25544U 98067A   08264.51782528 -.00002182", 3},  // a minus sign: 1
      {std::string(68, '-'), 8},
      {std::string(68, '9'), 2},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckDigitOf(c.line), c.digit) << c.line;
}

TEST(ElementLines, EpochYearTurnsAt57) {
  struct Case {
    int yy;
    int year;
  } cases[] = {{57, 1957}, {99, 1999}, {0, 2000}, {8, 2008}, {56, 2056}};
  for (const Case& c : cases) EXPECT_EQ(EpochYearOf(c.yy), c.year) << c.yy;
}

}  // namespace
