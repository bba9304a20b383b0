// keps.dat's records as sets for --select: the set made from a record gives that record back,
// byte for byte, when the run converts it; a record that no run wrote as it stands gives none.
#include "downloads/carried.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "elements/elements.h"
#include "station/element_lines.h"

namespace {

// An element set of these values, with its check digits.
struct Values {
  // Two digits only: the cases below take 57 as 1957 and 56 as 2056.
  int yy;
  int day;
  unsigned fraction;  // eight decimals of the day
  long long decay;    // the first derivative in units of 1E-8, signed
  // An integer decay cannot carry a minus on zero, so this flag asks for "-.00000000".
  bool negative_zero;
  unsigned angles[4];  // in units of 1E-4 degree
  // Seven digits with the decimal point implied: 6703 is printed as 0006703 and means 0.0006703.
  unsigned eccentricity;
  unsigned long long motion;  // in units of 1E-8 rev/day
  unsigned rev;
};

// Expects the 68 columns before the check digit, which becomes column 69.
std::string Checked(std::string line) {
  line += static_cast<char>('0' + CheckDigitOf(line));
  return line;
}

// The field widths hold every column in place, so a value too wide for its field would shift all
// that follow it. Fields that Values does not carry are constant text.
void Lines(const Values& v, std::string& line1, std::string& line2) {
  char one[80];
  char two[80];
  // The sign gets a column of its own and the digits are printed from the magnitude: -2182 becomes
  // "-.00002182".
  const bool minus = v.decay < 0 || v.negative_zero;
  (void)std::snprintf(one, sizeof one,
                      "1 25544U 98067A   %02d%03d.%08u %c.%08lld  00000-0 -11606-4 0  292", v.yy,
                      v.day, v.fraction, minus ? '-' : ' ', v.decay < 0 ? -v.decay : v.decay);
  // 516416 becomes " 51.6416", always eight columns for angles below 1000 degrees. The returned
  // strings are temporaries that live until the snprintf call using their c_str() has finished.
  auto angle = [](unsigned a) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "%3u.%04u", a / 10000, a % 10000);
    return std::string(text);
  };
  (void)std::snprintf(two, sizeof two, "2 25544 %s %s %07u %s %s %2llu.%08llu%5u",
                      angle(v.angles[0]).c_str(), angle(v.angles[1]).c_str(), v.eccentricity,
                      angle(v.angles[2]).c_str(), angle(v.angles[3]).c_str(), v.motion / 100000000,
                      v.motion % 100000000, v.rev);
  line1 = Checked(one);
  line2 = Checked(two);
}

// The record a run writes for these lines, as keps.dat's reader keeps it.
KepsInPlace::Record RecordOf(const std::string& line1, const std::string& line2) {
  // The carriage returns are dropped here and again in ExpectGivenBack, so both sides of the
  // comparison have bare line feeds.
  std::string elements = KepsElementsOf(line1, line2);
  std::erase(elements, '\r');
  return {1, "ISS", 0, 3, false, 0, 0, 0, elements};
}

// The record of `v`, made again from keps.dat alone and converted as the run converts it.
void ExpectGivenBack(const Values& v, const char* why) {
  std::string line1;
  std::string line2;
  Lines(v, line1, line2);
  const KepsInPlace::Record r = RecordOf(line1, line2);
  ASSERT_FALSE(r.elements.empty()) << why << "\n" << line1 << "\n" << line2;
  Found set;
  ASSERT_TRUE(SetOfRecord(r, 25544, set)) << why << "\n"
                                          << line1 << "\n"
                                          << line2 << "\n"
                                          << r.elements;
  std::string again = KepsElementsOf(set.line1, set.line2);
  std::erase(again, '\r');
  // Records are compared, not element lines, because a record holds fewer digits: an eccentricity
  // of 0.0006703 stands in it as 0.000670, so the lines made from it may differ from the first
  // ones.
  EXPECT_EQ(again, r.elements) << why << "\n" << set.line1 << "\n" << set.line2;
  EXPECT_EQ(set.line1.substr(2, 5), "25544") << why;
  WorkingFields f{};
  DecodeLine1(line1.c_str(), f);
  std::uint32_t year = 0;
  EXPECT_EQ(set.epoch, EpochDays(static_cast<std::int32_t>(f.EpochYear), f.EpochDay, year)) << why;
}

TEST(SetOfRecord, GivesItsRecordBack) {
  struct Case {
    const char* why;
    Values v;
  };
  // clang-format off
  const Case cases[] = {
      {"a set of today", {26, 346, 23119721, -2182, false, {516416, 2474627, 1305360, 3250288}, 6703, 1572125391, 56353}},
      {"the first day, midnight", {26, 1, 0, 0, false, {0, 0, 0, 0}, 0, 100000000, 0}},
      {"the year's last second", {24, 366, 99999999, 99999999, false, {3599999, 3599999, 3599999, 3599999}, 9999994, 9999999999, 99999}},
      {"1957 and a negative zero", {57, 276, 50000000, 0, true, {650000, 10000, 5, 1}, 5, 123456789, 1}},
      {"2056, and a seventh digit of 5", {56, 100, 12345678, -99999999, false, {981234, 1, 2, 3}, 12345, 105, 7}},
      {"a mean motion below 1", {99, 200, 1, 1, false, {1, 2, 3, 4}, 9999995, 1, 10}},
  };
  // clang-format on
  for (const Case& c : cases) ExpectGivenBack(c.v, c.why);
}

TEST(SetOfRecord, GivesEveryRecordOfAWideSweepBack) {
  // The fixed seed repeats the same sweep on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937_64 random(20270104);
  auto upto = [&](unsigned long long most) {
    return std::uniform_int_distribution<unsigned long long>(0, most)(random);
  };
  for (int i = 0; i < 20000; ++i) {
    Values v{};
    v.yy = static_cast<int>(upto(99));
    // Gives 1 to 366 in a leap year and 1 to 365 otherwise. Division by 4 is test enough, as 2000
    // was a leap year too.
    v.day = static_cast<int>(1 + upto(EpochYearOf(v.yy) % 4 == 0 ? 365 : 364));
    v.fraction = static_cast<unsigned>(upto(99999999));
    // Covers -99999999 to 99999999, the eight digits the column holds. negative_zero stays false
    // here; only the table above tries it.
    v.decay = static_cast<long long>(upto(199999998)) - 99999999;
    for (unsigned& a : v.angles) a = static_cast<unsigned>(upto(3599999));
    v.eccentricity = static_cast<unsigned>(upto(9999999));
    v.motion = upto(9999999999);
    v.rev = static_cast<unsigned>(upto(99999));
    ExpectGivenBack(v, "a swept set");
    // A failed ASSERT leaves only the helper, so the loop must stop itself or one fault could be
    // reported thousands of times.
    if (HasFailure()) return;
  }
}

TEST(SetOfRecord, WritesTheCatalogueNumberItIsGivenWhereTheLinesHoldIt) {
  std::string line1;
  std::string line2;
  Lines({26,
         346,
         23119721,
         -2182,
         false,
         {516416, 2474627, 1305360, 3250288},
         6703,
         1572125391,
         56353},
        line1, line2);
  const KepsInPlace::Record r = RecordOf(line1, line2);
  const struct {
    std::uint32_t number;
    const char* columns;
  } cases[] = {{0, "00000"},      {7530, "07530"},   {99999, "99999"},
               {100000, "A0000"}, {339999, "Z9999"}, {340000, "00000"}};
  for (const auto& c : cases) {
    Found set;
    ASSERT_TRUE(SetOfRecord(r, c.number, set)) << c.number;
    EXPECT_EQ(set.line1.substr(2, 5), c.columns) << c.number;
    EXPECT_EQ(set.line2.substr(2, 5), c.columns) << c.number;
  }
}

TEST(SetOfRecord, GivesNoneForARecordThatNoRunWroteAsItStands) {
  const std::string written =
      "26\n346.23119721\n51.641600\n247.462700\n0.000670\n130.536000\n325.028800\n"
      "15.72125391 \n-2.18200000e-05\n5635\n";
  // Each case replaces one line of the record (from 0, the year).
  const struct {
    const char* why;
    int line;
    const char* text;
  } cases[] = {
      {"a four-digit year", 0, "2026"},
      {"a day of four decimals", 1, "346.2311"},
      {"a day of the year that does not exist", 1, "366.23119721"},
      {"an angle of six decimals", 2, "51.641623"},
      {"an eccentricity of seven decimals", 4, "0.0006701"},
      {"a mean motion of nine decimals", 7, "15.721253912"},
      {"a derivative beyond eight decimals", 8, "-2.18210000e-09"},
      {"a negative revolution number", 9, "-5"},
      {"a line that is no number", 6, "three"},
  };
  KepsInPlace::Record r{1, "ISS", 0, 3, false, 0, 0, 0, written};
  Found set;
  // The unchanged record must be accepted first, so that each refusal below is due to the one line
  // replaced.
  ASSERT_TRUE(SetOfRecord(r, 25544, set));
  // Some texts are sound numbers that still do not fit: 2026 has no day 366, and -2.1821e-09 is a
  // fraction of the 1E-8 unit.
  for (const auto& c : cases) {
    std::string text;
    int at = 0;
    // Every line, the last included, ends in a line feed, so the search fails only after the tenth
    // line has been copied.
    for (std::size_t from = 0, end; (end = written.find('\n', from)) != std::string::npos;
         from = end + 1, ++at) {
      text += (at == c.line ? std::string(c.text) : written.substr(from, end - from)) + "\n";
    }
    r.elements = text;
    EXPECT_FALSE(SetOfRecord(r, 25544, set)) << c.why << ": " << set.line1 << "\n" << set.line2;
  }
  // Starting the search at size - 2 skips the final line feed and finds the one ending the ninth
  // line, so only "5635" and its line end are cut off.
  r.elements = written.substr(0, written.rfind('\n', written.size() - 2) + 1);
  EXPECT_FALSE(SetOfRecord(r, 25544, set)) << "nine lines";
}

}  // namespace
