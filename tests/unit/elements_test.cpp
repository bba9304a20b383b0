// The element converter: the two line patterns over real element lines, then ConvertElements
// over small runs held in memory, its data files written in a temporary directory.
#include "elements/elements.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "datafiles/datafiles.h"
#include "support.h"

namespace {

// What a conversion that fails must leave alone.
constexpr std::uint32_t kKeptNum = 7;
constexpr double kKeptReal = 0.5;

struct Line1Case {
  const char* why;
  const char* line;
  int filled;
  std::uint32_t sat_num;
  std::uint32_t epoch_year;
  double epoch_day;
  double decay_rate;
  std::uint32_t element_set;
};
// clang-format off
const Line1Case kLine1Cases[] = {
    {"a negative decay rate fills its field from the sign on",
     "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n", 5, 25544, 8,
     264.51782528, -0.00002182, 2927},
    {"a positive decay rate: the blank before it is skipped, not counted",
     "1 21118U 91012A   24100.23456789  .00000123  00000-0  00000+0 0  9993\n", 5, 21118, 24,
     100.23456789, 0.00000123, 9993},
    // the discarding conversion takes its 11 characters, blanks and all
    {"no international designator",
     "1 99999U          08264.51782528  .00012345  00000-0  12345-3 0  9997\n", 5, 99999, 8,
     264.51782528, 0.00012345, 9997},
    {"an Alpha-5 catalogue number lets the rest of the line decode",
     "1 A1234U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 5, 101234, 26,
     40.12345678, -0.00000456, 9990},
    {"A0000 is the first Alpha-5 number",
     "1 A0000U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 5, 100000, 26,
     40.12345678, -0.00000456, 9990},
    {"J follows H, I being left out",
     "1 J0000U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 5, 180000, 26,
     40.12345678, -0.00000456, 9990},
    {"P follows N, O being left out",
     "1 P0000U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 5, 230000, 26,
     40.12345678, -0.00000456, 9990},
    {"Z9999 is the last Alpha-5 number",
     "1 Z9999U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 5, 339999, 26,
     40.12345678, -0.00000456, 9990},
    // I and O would be taken for 1 and 0, so no catalogue number holds them
    {"I is no Alpha-5 letter",
     "1 I1234U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 0, kKeptNum,
     kKeptNum, kKeptReal, kKeptReal, kKeptNum},
    {"O is no Alpha-5 letter",
     "1 O1234U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 0, kKeptNum,
     kKeptNum, kKeptReal, kKeptReal, kKeptNum},
    {"a small letter is no Alpha-5 letter",
     "1 a1234U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 0, kKeptNum,
     kKeptNum, kKeptReal, kKeptReal, kKeptNum},
    {"a letter needs four digits behind it",
     "1 A123 U 26012B   26040.12345678 -.00000456  00000-0 -12345-4 0  9990\n", 0, kKeptNum,
     kKeptNum, kKeptReal, kKeptReal, kKeptNum},
    {"a decay rate with a plus sign",
     "1 25544U 98067A   08264.51782528 +.00002182  00000-0 -11606-4 0  2927\n", 5, 25544, 8,
     264.51782528, 0.00002182, 2927},
    {"an exponent in the epoch day",
     "1 25544U 98067A   08264.5178e-1 -.00002182  00000-0 -11606-4 0  2927\n", 5, 25544, 8,
     26.45178, -0.00002182, 2927},
    {"a line that ends after the decay rate",
     "1 25544U 98067A   08264.51782528 -.00002182\n", 4, 25544, 8, 264.51782528, -0.00002182,
     kKeptNum},
};
// clang-format on

TEST(DecodeLine1, Table) {
  for (const auto& t : kLine1Cases) {
    SCOPED_TRACE(t.why);
    WorkingFields w{};
    w.SatNum = w.EpochYear = w.ElementSet = kKeptNum;
    w.EpochDay = w.DecayRate = kKeptReal;
    EXPECT_EQ(DecodeLine1(t.line, w), t.filled);
    EXPECT_EQ(w.SatNum, t.sat_num);
    EXPECT_EQ(w.EpochYear, t.epoch_year);
    EXPECT_EQ(w.EpochDay, t.epoch_day);
    EXPECT_EQ(w.DecayRate, t.decay_rate);
    EXPECT_EQ(w.ElementSet, t.element_set);
  }
}

// Lines in NORAD's columns, their digits at random and a field's leading zeros sometimes
// blanks, are decoded by columns: the fields, bit for bit, and the count are what the patterns
// alone read from them.
TEST(DecodeLines, ByColumnsAsByThePatterns) {
  const std::string kLine1 =
      "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
  const std::string kLine2 =
      "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";
  // Where each field's digits begin; the leading ones of these may be blanks.
  const std::size_t kBlankable1[] = {18, 20, 64};
  const std::size_t kBlankable2[] = {8, 17, 34, 43, 52};
  std::mt19937 random(20261228);
  auto vary = [&random](std::string line, const auto& blankable) {
    for (std::size_t k = 2; k < line.size(); ++k) {
      if (line[k] >= '0' && line[k] <= '9') line[k] = static_cast<char>('0' + random() % 10);
    }
    if (random() % 3 == 0) line[33] = line[33] == '-' ? ' ' : '-';  // a decay of either sign
    for (std::size_t from : blankable) {
      for (std::size_t k = from; random() % 2 == 0 && line[k + 1] >= '0'; ++k) line[k] = ' ';
    }
    return line + "\n";
  };
  const auto same = [](const WorkingFields& a, const WorkingFields& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  int differ = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string line1 = vary(kLine1, kBlankable1);
    const std::string line2 = vary(kLine2, kBlankable2);
    WorkingFields by_columns{};
    WorkingFields by_patterns{};
    CatalogueNumber number{by_patterns.SatNum};
    const int n1 = platform::scan(line1.c_str(), "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld", number,
                                  by_patterns.EpochYear, by_patterns.EpochDay,
                                  by_patterns.DecayRate, by_patterns.ElementSet);
    const int n2 =
        platform::scan(line2.c_str(), "%*8c%8lf%8lf%7lf%8lf%8lf%11lf%6ld", by_patterns.Inclination,
                       by_patterns.RAAN, by_patterns.Eccentricity, by_patterns.ArgPerigee,
                       by_patterns.MeanAnomaly, by_patterns.MeanMotion, by_patterns.EpochRev);
    const bool agree = DecodeLine1(line1.c_str(), by_columns) == n1 &&
                       DecodeLine2(line2.c_str(), by_columns) == n2 &&
                       same(by_columns, by_patterns);
    if (!agree && ++differ <= 5) ADD_FAILURE() << line1 << line2;
  }
  EXPECT_EQ(differ, 0);
}

struct Line2Case {
  const char* why;
  const char* line;
  int filled;
  double inclination, raan, eccentricity, arg_perigee, mean_anomaly, mean_motion;
  std::uint32_t epoch_rev;
};
// clang-format off
const Line2Case kLine2Cases[] = {
    // the seven digits of the eccentricity, scaled later by the converter
    {"a mean motion above 10",
     "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537\n", 7, 51.6416,
     247.4627, 6703, 130.536, 325.0288, 15.72125391, 563537},
    // the mean-motion field starts after its blank, so its eleven characters reach into the
    // revolution number, which keeps only its last four digits and the check digit
    {"a mean motion below 10 before a five-digit revolution number",
     "2 21118  62.8712 120.3456 7201234 270.1234  15.6789  2.00612345123456\n", 7, 62.8712,
     120.3456, 7201234, 270.1234, 15.6789, 2.006123451, 23456},
    {"a mean motion below 10 before a shorter revolution number",
     "2 26038   0.0125 270.1130 0002312 101.2345 258.7654  1.00271234  4567\n", 7, 0.0125,
     270.113, 2312, 101.2345, 258.7654, 1.00271234, 4567},
    {"the revolution number 563 right-aligned, then its check digit",
     "2 33591  99.1234 210.5678 0014321  85.4321 274.8765 14.12345678  5634\n", 7, 99.1234,
     210.5678, 14321, 85.4321, 274.8765, 14.12345678, 5634},
    {"a line that ends after the right ascension", "2 25544  51.6416 247.4627\n", 2, 51.6416,
     247.4627, kKeptReal, kKeptReal, kKeptReal, kKeptReal, kKeptNum},
    // lines of the usual layout but for one character, read by the patterns as ever
    {"a sign where the usual layout has a blank",
     "2 25544 +51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537\n", 7, 51.6416,
     247.4627, 6703, 130.536, 325.0288, 15.72125391, 563537},
    {"a digit after the check digit: the width ends the revolution number",
     "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537" "9\n", 7, 51.6416,
     247.4627, 6703, 130.536, 325.0288, 15.72125391, 563537},
    {"a line cut inside the revolution number",
     "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563", 7, 51.6416, 247.4627,
     6703, 130.536, 325.0288, 15.72125391, 563},
    {"a tab before a field",
     "2 25544 \t51.641 247.4627 0006703 130.5360 325.0288 15.72125391563537\n", 7, 51.641,
     247.4627, 6703, 130.536, 325.0288, 15.72125391, 563537},
};
// clang-format on

TEST(DecodeLine2, Table) {
  for (const auto& t : kLine2Cases) {
    SCOPED_TRACE(t.why);
    WorkingFields w{};
    w.Inclination = w.RAAN = w.Eccentricity = w.ArgPerigee = w.MeanAnomaly = w.MeanMotion =
        kKeptReal;
    w.EpochRev = kKeptNum;
    EXPECT_EQ(DecodeLine2(t.line, w), t.filled);
    EXPECT_EQ(w.Inclination, t.inclination);
    EXPECT_EQ(w.RAAN, t.raan);
    EXPECT_EQ(w.Eccentricity, t.eccentricity);
    EXPECT_EQ(w.ArgPerigee, t.arg_perigee);
    EXPECT_EQ(w.MeanAnomaly, t.mean_anomaly);
    EXPECT_EQ(w.MeanMotion, t.mean_motion);
    EXPECT_EQ(w.EpochRev, t.epoch_rev);
  }
}

// ConvertElements over one run: the element file in memory, the data files in a directory of
// their own, the console into a string. The table and `total` are filled by hand.
class Scene {
 public:
  explicit Scene(platform::io_ops* input_io = nullptr) : input_io_(input_io) {
    run_->console.out = out_.file();
    EXPECT_TRUE(run_->files.OutFile1.open(Path("keps.dat").c_str(), *run_->io));
    EXPECT_TRUE(run_->files.OutFile2.open(Path("atts.dat").c_str(), *run_->io));
    EXPECT_TRUE(run_->files.OutFile3.open(Path("rxtx.dat").c_str(), *run_->io));
  }
  ~Scene() {
    DiscardDataFiles(*run_);
    run_->console.out = stdout;
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  ::Run& run() { return *run_; }

  void Entry(int index, const char* rec_name, std::uint32_t alon) {
    sat_rec& e = run_->sat_rec_array[index];
    e.rec_num = static_cast<std::int16_t>(index);
    std::strcpy(e.rec_name, rec_name);
    e.ALon = alon;
  }

  void Elements(const std::string& text) {
    int fd = support::file_holding(text);
    ASSERT_GE(fd, 0);
    platform::io_ops& io = input_io_ ? *input_io_ : *run_->io;
    ASSERT_TRUE(run_->files.InFile.open(fd, io));
  }

  // The RunEnd that the conversion ended with; none if it returned.
  std::optional<RunEnd> Convert() {
    try {
      ConvertElements(*run_);
    } catch (const RunEnd& end) {
      return end;
    }
    return std::nullopt;
  }

  std::string Console() { return out_.text(); }

  // Puts the three files in place and returns what was written to each: records only, since
  // no opening or closing lines are written here.
  struct Written {
    std::string keps, atts, rxtx;
  };
  Written Finish() {
    Streams& f = run_->files;
    for (platform::replacement_file* file : {&f.OutFile1, &f.OutFile2, &f.OutFile3}) {
      EXPECT_TRUE(file->close());
      EXPECT_TRUE(file->commit());
    }
    return {Slurp("keps.dat"), Slurp("atts.dat"), Slurp("rxtx.dat")};
  }

 private:
  std::string Path(const char* name) const { return dir_ / name; }
  std::string Slurp(const char* name) const { return support::read_file(Path(name)); }

  platform::io_ops* input_io_;
  support::scratch_dir dir_{"velkran4-elements-"};
  support::captured_output out_;
  std::unique_ptr<::Run> run_ = std::make_unique<::Run>();
};

std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++n;
  return n;
}

std::string Set(const char* name, const char* line1, const char* line2) {
  return std::string(name) + line1 + line2;
}

const char kIss1[] = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n";
const char kIss2[] = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537\n";
const char kMolniya1[] = "1 21118U 91012A   24100.23456789  .00000123  00000-0  00000+0 0  9993\n";
const char kMolniya2[] = "2 21118  62.8712 120.3456 7201234 270.1234  15.6789  2.00612345123456\n";
const char kNoaa1[] = "1 33591U 09005A   24100.11111111  .00000087  00000-0  71234-4 0  9991\n";
const char kNoaa2[] = "2 33591  99.1234 210.5678 0014321  85.4321 274.8765 14.12345678  5634\n";

const std::string kIss = Set("ISS\n", kIss1, kIss2);
const std::string kMolniya = Set("MOLNIYA\n", kMolniya1, kMolniya2);
const std::string kNoaa = Set("NOAA-19\n", kNoaa1, kNoaa2);

// "Record Number %2ld = %13s": the name, its line end included, right-aligned in 13 columns.
const std::string kIssShown = "Record Number  1 = " + std::string(9, ' ') + "ISS\n";
const std::string kMolniyaShown = "Record Number  2 = " + std::string(5, ' ') + "MOLNIYA\n";

struct SetCase {
  const char* why;
  std::string elements;
  int status;  // 0: the conversion returned
  std::string message;
  std::string shown;  // the progress lines
  std::size_t records;
};
// clang-format off
const SetCase kSetCases[] = {
    {"a good set of each configured name", kIss + kNoaa + kMolniya, 0, "",
     kIssShown + kMolniyaShown, 2},
    {"line 1 must begin with the digit 1", Set("ISS\n", kIss2, kIss2), 255,
     "Line 1 not present for satellite ISS\n", "", 0},
    {"line 2 must begin with the digit 2", Set("ISS\n", kIss1, kIss1), 255,
     "Line 2 not present for satellite ISS\n", "", 0},
    {"a sign before the line number is no line number", Set("ISS\n", "+1 25544U\n", kIss2), 255,
     "Line 1 not present for satellite ISS\n", "", 0},
    {"the line checks hold for a set of no configured name too",
     kIss + Set("NOAA-19\n", kNoaa1, kNoaa1), 255, "Line 2 not present for satellite NOAA-19\n",
     kIssShown, 1},
    // both element reads find nothing and leave the last set's lines, which pass their checks
    {"one blank line after the last set", kIss + "\n", 0, "", kIssShown, 1},
    {"two blank lines after the last set: the second is read as line 1", kIss + "\n\n", 255,
     "Line 1 not present for satellite \n", kIssShown, 1},
    // A matched set is written only from its own two lines, never the previous set's.
    {"a matched set whose line 2 was never read", kMolniya + "ISS\n" + kIss1, 255,
     "Line 2 not present for satellite ISS\n", kMolniyaShown, 1},
    {"a matched set with neither element line", kMolniya + "ISS\n", 255,
     "Line 1 not present for satellite ISS\n", kMolniyaShown, 1},
    {"a matched line 2 that ends after the right ascension",
     kMolniya + Set("ISS\n", kIss1, "2 25544  51.6416 247.4627\n"), 255,
     "Line 2 not present for satellite ISS\n", kMolniyaShown, 1},
    {"a matched line 2 that stops before the revolution number",
     kMolniya + Set("ISS\n", kIss1, "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 "
                                    "15.72125391\n"),
     255, "Line 2 not present for satellite ISS\n", kMolniyaShown, 1},
    {"a matched line 1 whose catalogue number does not convert",
     kMolniya +
         Set("ISS\n", "1 I5544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n",
             kIss2),
     255, "Line 1 not present for satellite ISS\n", kMolniyaShown, 1},
    // what follows the decay rate is written nowhere
    {"a matched line 1 may end after the decay rate",
     Set("ISS\n", "1 25544U 98067A   08264.51782528 -.00002182\n", kIss2), 0, "", kIssShown, 1},
    {"an unmatched set missing line 2 is passed over", kIss + "NOAA-19\n" + kNoaa1, 0, "",
     kIssShown, 1},
    {"an unmatched set whose line 2 stops early is passed over",
     kIss + Set("NOAA-19\n", kNoaa1, "2 33591  99.1234 210.5678\n") + kMolniya, 0, "",
     kIssShown + kMolniyaShown, 2},
    // entries 3 and 4 were never filled: their names are empty too
    {"a name line with a NUL first matches nothing",
     Set("", kIss1, kIss2).insert(0, "\0ISS\n", 5) + kMolniya, 0, "", kMolniyaShown, 1},
};
// clang-format on

TEST(ConvertElements, Sets) {
  for (const auto& t : kSetCases) {
    SCOPED_TRACE(t.why);
    Scene scene;
    scene.Entry(1, "ISS\n", 10);
    scene.Entry(2, "MOLNIYA\n", 20);
    scene.run().total = 5;
    scene.Elements(t.elements);

    std::optional<RunEnd> end = scene.Convert();
    EXPECT_EQ(end ? end->status : 0, t.status);
    EXPECT_EQ(end ? end->message : "", t.message);
    EXPECT_EQ(scene.Console(), t.shown);
    Scene::Written files = scene.Finish();
    EXPECT_EQ(Lines(files.keps), 14 * t.records);
    EXPECT_EQ(Lines(files.atts), 4 * t.records);
    EXPECT_EQ(Lines(files.rxtx), 14 * t.records);
  }
}

TEST(ConvertElements, EveryEntryOfTheNameInIndexOrder) {
  Scene scene;
  scene.Entry(0, "ISS\n", 1);  // entry 0 is never searched
  scene.Entry(3, "ISS\n", 30);
  scene.Entry(5, "MOLNIYA\n", 50);
  scene.Entry(7, "ISS\n", 70);
  scene.Entry(9, "ISS\n", 90);  // beyond the search: total - 1 is the last index looked at
  scene.run().total = 9;
  scene.Elements(kIss + kMolniya);

  EXPECT_FALSE(scene.Convert());
  EXPECT_EQ(scene.Console(), "Record Number  3 = " + std::string(9, ' ') + "ISS\n" +
                                 "Record Number  7 = " + std::string(9, ' ') + "ISS\n" +
                                 "Record Number  5 = " + std::string(5, ' ') + "MOLNIYA\n");
  // Each record carries its own entry's station values.
  EXPECT_EQ(scene.Finish().atts, "3\r\nY\r\n30\r\n0\r\n7\r\nY\r\n70\r\n0\r\n5\r\nY\r\n50\r\n0\r\n");
}

struct FieldCase {
  const char* why;
  std::string elements;
  std::uint32_t epoch_rev;
  double eccentricity;
};
// clang-format off
const FieldCase kFieldCases[] = {
    {"the check digit is dropped", kIss, 56353, 6703 * 1.0E-7},
    {"the revolution number 563 and its check digit", kNoaa, 563, 14321 * 1.0E-7},
    // 2312 times the double nearest 10^-7; 2312 / 1e7 would end in ...1e1p-13
    {"the eccentricity digits are multiplied, not divided",
     Set("GEO\n", kIss1, "2 26038   0.0125 270.1130 0002312 101.2345 258.7654  1.00271234  4567\n"),
     456, 0x1.e4dc8e0af01e0p-13},
    // a signed division would give -1234, held as 4294966062
    {"a negative revolution field is divided as unsigned",
     Set("ISS\n", kIss1, "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391-12345\n"),
     429495495, 6703 * 1.0E-7},
    // only a set that gets a record is decoded, so one of no configured name, cut short or
    // not, leaves the fields as the last record had them
    {"a set of no configured name is not decoded",
     kIss + Set("MOLNIYA\n", kMolniya1, "2 25544  51.6416 247.4627\n") + kMolniya, 56353,
     6703 * 1.0E-7},
};
// clang-format on

TEST(ConvertElements, RevolutionAndEccentricity) {
  for (const auto& t : kFieldCases) {
    SCOPED_TRACE(t.why);
    Scene scene;  // the working fields show the decoding of the last set with a record
    scene.Entry(1, "ISS\n", 0);
    scene.Entry(2, "NOAA-19\n", 0);
    scene.Entry(3, "GEO\n", 0);
    scene.run().total = 4;
    scene.Elements(t.elements);
    EXPECT_FALSE(scene.Convert());
    EXPECT_EQ(scene.run().work.EpochRev, t.epoch_rev);
    EXPECT_EQ(scene.run().work.Eccentricity, t.eccentricity);
  }
}

// Where both lines are read by columns, a record's reals are written from the digits and the
// columns of the lines; from the decoded reals, as printf writes them, the record must be the
// same. The spellings where the two could part: blanks and zeros before a whole part, an
// eccentricity whose seventh digit is a 5 or rounds up to 1, nine decimals of mean motion.
struct SpellingCase {
  const char* why;
  int line;  // 1 or 2
  int column;
  const char* text;  // over the ISS set's columns from there
};
// clang-format off
const SpellingCase kSpellingCases[] = {
    {"the set as it is",                         1, 0,  "1"},
    {"a day with two zeros first",               1, 20, "004.51782528"},
    {"a day with a zero first",                  1, 20, "064.51782528"},
    {"a day with two blanks first",              1, 20, "  4.51782528"},
    {"a day with a blank and a zero first",      1, 20, " 04.51782528"},
    {"day zero",                                 1, 20, "000.00000000"},
    {"an inclination of one digit after blanks", 2, 8,  "  5.1234"},
    {"an inclination with two zeros first",      2, 8,  "005.1234"},
    {"an inclination of zero",                   2, 8,  "  0.0000"},
    {"a node with a zero first",                 2, 17, "047.4627"},
    {"a node with a blank and a zero first",     2, 17, " 07.4627"},
    {"a perigee of three digits",                2, 34, "359.9999"},
    {"an anomaly with two zeros first",          2, 43, "000.0001"},
    {"an eccentricity whose last digit is a 5",  2, 26, "0006705"},
    {"an eccentricity that rounds up to 1",      2, 26, "9999996"},
    {"an eccentricity that rounds down",         2, 26, "1234564"},
    {"a mean motion below 10",                   2, 52, " 1.00271234"},
    {"a mean motion with a zero first",          2, 52, "05.12345678"},
    {"a mean motion below 1",                    2, 52, "00.12345678"},
    {"a mean motion of nine decimals",           2, 52, " 1.002712345"},
};
// clang-format on

TEST(ConvertElements, RecordsFromColumnsAsFromReals) {
  for (const auto& t : kSpellingCases) {
    SCOPED_TRACE(t.why);
    std::string lines[2] = {kIss1, kIss2};
    lines[t.line - 1].replace(static_cast<std::size_t>(t.column), std::strlen(t.text), t.text);
    Scene scene;
    scene.Entry(1, "ISS\n", 0);
    scene.run().total = 2;
    scene.Elements(Set("ISS\n", lines[0].c_str(), lines[1].c_str()));
    EXPECT_FALSE(scene.Convert());
    // The working fields still hold the set's reals: the same record, from them alone.
    OutputData(scene.run());
    std::string keps = scene.Finish().keps;
    ASSERT_EQ(Lines(keps), 28u);
    std::size_t half = keps.size() / 2;
    EXPECT_EQ(keps.substr(0, half), keps.substr(half));
  }
}

// Hands out the element file one byte a read, and fails read number `fail_at`.
class FailingReads : public platform::io_ops {
 public:
  explicit FailingReads(int fail_at) : fail_at_(fail_at) {}
  ssize_t read(int fd, void* buf, std::size_t) override {
    if (++reads_ == fail_at_) {
      errno = EIO;
      return -1;
    }
    return io_ops::read(fd, buf, 1);
  }
  int reads() const { return reads_; }

 private:
  int fail_at_;
  int reads_ = 0;
};

// Wherever the element file stops reading, the run ends on the read error: never on a line it
// takes for missing, and never as if the file had ended there.
TEST(ConvertElements, ReadErrorEndsTheRun) {
  const std::string elements = kIss + kMolniya;
  // The first read happens when the file is opened; one more finds its end.
  const int reads = static_cast<int>(elements.size()) + 1;
  for (int fail_at = 2; fail_at <= reads; ++fail_at) {
    SCOPED_TRACE("failing read " + std::to_string(fail_at));
    FailingReads io(fail_at);
    Scene scene(&io);
    scene.Entry(1, "ISS\n", 10);
    scene.Entry(2, "MOLNIYA\n", 20);
    scene.run().total = 3;
    scene.Elements(elements);
    std::optional<RunEnd> end = scene.Convert();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(end->message, "Cannot open input file\n");
    EXPECT_EQ(io.reads(), fail_at);
  }
}

}  // namespace
