#include "elements/elements.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "driver/findings.h"
#include "elements/check.h"
#include "platform/format.h"

namespace {

constexpr std::size_t kNameLine = 13;
constexpr std::size_t kElementLine = 100;

bool ReadElementLine(Run& run, char* buf, std::size_t size) {
  std::size_t got = run.files.InFile.read_line(buf, size);
  if (run.files.InFile.failed()) EndRun(1, "Cannot open input file\n");
  return got > 0;
}

[[noreturn]] void MissingLine(int which, const char* SatName) {
  std::string message =
      which == 1 ? "Line 1 not present for satellite " : "Line 2 not present for satellite ";
  std::size_t from_file = message.size();
  EndRun(255, message + SatName, from_file);
}

// The name shown is the name line, which equals a name token of velkran4.cfg, the station's own
// file: no byte of the element file reaches the screen here unless the station put it there.
// Line `which` must begin, after any white space, with its digit; LineNum keeps what "%1d"
// read from the line before when nothing converts, as ever.
[[gnu::always_inline]] inline void CheckLineNumber(Run& run, int which, const char* line,
                                                   std::int16_t& LineNum, const SetLines& set) {
  // A line that begins with its digit gives the pattern nothing to do but take it.
  if (line[0] == '0' + which) {
    LineNum = static_cast<std::int16_t>(which);
  } else {
    platform::scan(line, "%1d", LineNum);
  }
  if (LineNum != which) {
    if (run.check) ExplainMissing(run, which, set);
    MissingLine(which, run.work.SatName);
  }
}

// "Record Number %2ld = %13s", the same for every record of an entry: made at its first.
void ShowProgress(Run& run, std::string& shown) {
  if (shown.empty()) {
    char line[platform::kFormatMax * 2];
    std::size_t n = 0;
    for (const char* s = "Record Number "; *s; ++s) line[n++] = *s;
    n += platform::format_long(line + n, static_cast<std::int32_t>(run.work.VelkranNum), 2);
    for (const char* s = " = "; *s; ++s) line[n++] = *s;
    n += platform::format_string(line + n, run.work.SatName, 13);
    shown.assign(line, n);
  }
  platform::print(run.console, shown);
}

}  // namespace

NameIndex IndexNames(const Run& run) {
  NameIndex index;
  for (int y = 1; y < run.total; ++y) index[run.sat_rec_array[y].rec_name].push_back(y);
  return index;
}

bool convert(platform::cursor& c, const platform::conversion& conv, CatalogueNumber target) {
  if (conv.kind == 'l' && conv.width == 5 && platform::skip_space(c)) {
    // The letters in order, I and O left out so they are not taken for 1 and 0.
    static constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    const char* p = c.p;
    const char* letter = *p ? std::char_traits<char>::find(kLetters, 24, *p) : nullptr;
    bool digits = letter != nullptr;
    for (int i = 1; digits && i <= 4; ++i) digits = p[i] >= '0' && p[i] <= '9';
    if (digits) {
      std::uint32_t n = static_cast<std::uint32_t>(10 + (letter - kLetters));
      for (int i = 1; i <= 4; ++i) n = n * 10 + static_cast<std::uint32_t>(p[i] - '0');
      target.value = n;
      c.p = p + 5;
      return true;
    }
  }
  return platform::convert(c, conv, target.value);
}

namespace {

// Element lines as NORAD writes them have every field in its columns, so what the patterns
// read from such a line is known column by column. A line of that layout is decoded here, by
// columns and eight digits at a time; any other line, and any field of another shape (a sign
// where none belongs, an exponent, an Alpha-5 number), goes to the patterns, which decide
// everything. Both ways give the same fields to the bit: a value is the same integer of digits
// divided by the same power of ten, and the fields are stored only once all of them are read.

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Columns [from, to) hold blanks, then at least one digit up to `to`: a number put right in
// its field. Its digits are added to `v`.
bool RightAligned(const char* line, int from, int to, std::uint64_t& v) {
  int i = from;
  while (i < to - 1 && line[i] == ' ') ++i;
  for (; i < to; ++i) {
    if (!IsDigit(line[i])) return false;
    v = v * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return true;
}

// Eight digits at `p`, or false.
bool EightDigits(const char* p, std::uint64_t& v) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, 8);
  // Every byte 0x30 to 0x39: its high half 3, and adding 6 leaves it so.
  if (((x & 0xF0F0F0F0F0F0F0F0u) | (((x + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) !=
      0x3333333333333333u) {
    return false;
  }
  x -= 0x3030303030303030u;
  x = x * 10 + (x >> 8);  // pairs of digits, in the low byte of each 16 bits
  x = (((x & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((x >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
      32;
  v = v * 100000000 + x;
  return true;
}

// Four digits at `p`, or false.
bool FourDigits(const char* p, std::uint64_t& v) {
  std::uint32_t x = 0;
  std::memcpy(&x, p, 4);
  if (((x & 0xF0F0F0F0u) | (((x + 0x06060606u) & 0xF0F0F0F0u) >> 4)) != 0x33333333u) return false;
  x -= 0x30303030u;
  x = x * 10 + (x >> 8);
  v = v * 10000 + std::uint64_t{x & 0xFF} * 100 + ((x >> 16) & 0xFF);
  return true;
}

bool Digits(const char* line, int from, int to, std::uint64_t& v) {
  for (int i = from; i < to; ++i) {
    if (!IsDigit(line[i])) return false;
    v = v * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return true;
}

constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// "%Nlf" over a right-aligned field of columns [from, point), the point, and `decimals`
// digits: the digits as one integer over the power of ten, as the scanner divides them.
bool Fixed(const char* line, int from, int point, int decimals, double& out) {
  std::uint64_t v = 0;
  if (!RightAligned(line, from, point, v) || line[point] != '.') return false;
  bool whole = decimals == 8   ? EightDigits(line + point + 1, v)
               : decimals == 4 ? FourDigits(line + point + 1, v)
                               : Digits(line, point + 1, point + 1 + decimals, v);
  out = static_cast<double>(v) / kScale[decimals];
  return whole;
}

int Line1AsUsual(const char* line, WorkingFields& w) {
  // "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld" on "1 NNNNNC YYLLLPPP YYDDD.DDDDDDDD S.DDDDDDDD ...
  // EEEEK": blanks stop every field where the next begins.
  if (strnlen(line, 70) < 69 || line[32] != ' ' || line[43] != ' ' || IsDigit(line[69])) {
    return -1;
  }
  std::uint64_t number = 0, year = 0, set = 0, decay = 0;
  double day = 0;
  if (!Digits(line, 2, 7, number) || !Digits(line, 18, 20, year) || !Fixed(line, 20, 23, 8, day) ||
      !RightAligned(line, 64, 69, set)) {
    return -1;
  }
  // The decay rate: a sign or a blank, then a point and eight digits, no digit before it.
  char sign = line[33];
  if ((sign != ' ' && sign != '-' && sign != '+') || line[34] != '.' ||
      !EightDigits(line + 35, decay)) {
    return -1;
  }
  double rate = static_cast<double>(decay) / 1e8;
  w.SatNum = static_cast<std::uint32_t>(number);
  w.EpochYear = static_cast<std::uint32_t>(year);
  w.EpochDay = day;
  w.DecayRate = sign == '-' ? -rate : rate;
  w.ElementSet = static_cast<std::uint32_t>(set);
  return 5;
}

int Line2AsUsual(const char* line, WorkingFields& w) {
  // "%*8c%8lf%8lf%7lf%8lf%8lf%11lf%6ld" on "2 NNNNN III.IIII RRR.RRRR EEEEEEE AAA.AAAA
  // MMM.MMMM NN.NNNNNNNNRRRRRK".
  if (strnlen(line, 70) < 69 || line[16] != ' ' || line[25] != ' ' || line[33] != ' ' ||
      line[42] != ' ' || line[51] != ' ' || IsDigit(line[69])) {
    return -1;
  }
  double inclination = 0, raan = 0, eccentricity = 0, perigee = 0, anomaly = 0, motion = 0;
  std::uint64_t digits = 0;
  if (!Fixed(line, 8, 11, 4, inclination) || !Fixed(line, 17, 20, 4, raan) ||
      !Digits(line, 26, 33, digits) || !Fixed(line, 34, 37, 4, perigee) ||
      !Fixed(line, 43, 46, 4, anomaly)) {
    return -1;
  }
  eccentricity = static_cast<double>(digits);
  // The mean motion takes eleven characters from its first digit: below 10 it begins with a
  // blank, and then its eleventh is the first of the revolution number's, if that is a digit.
  int rev_from = 63;
  std::uint64_t m = 0;
  if (line[52] == ' ') {
    if (!IsDigit(line[53]) || line[54] != '.' || !EightDigits(line + 55, m)) return -1;
    m += static_cast<std::uint64_t>(line[53] - '0') * 100000000;
    int decimals = 8;
    if (IsDigit(line[63])) {
      m = m * 10 + static_cast<unsigned>(line[63] - '0');
      decimals = 9;
      rev_from = 64;
    }
    motion = static_cast<double>(m) / kScale[decimals];
  } else if (!Fixed(line, 52, 54, 8, motion)) {
    return -1;
  }
  std::uint64_t rev = 0;
  if (!RightAligned(line, rev_from, 69, rev)) return -1;
  w.Inclination = inclination;
  w.RAAN = raan;
  w.Eccentricity = eccentricity;
  w.ArgPerigee = perigee;
  w.MeanAnomaly = anomaly;
  w.MeanMotion = motion;
  w.EpochRev = static_cast<std::uint32_t>(rev);
  return 7;
}

}  // namespace

int DecodeLine1(const char* line1, WorkingFields& w) {
  if (int filled = Line1AsUsual(line1, w); filled >= 0) return filled;
  CatalogueNumber SatNum{w.SatNum};
  return platform::scan(line1, "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld", SatNum, w.EpochYear,
                        w.EpochDay, w.DecayRate, w.ElementSet);
}

int DecodeLine2(const char* line2, WorkingFields& w) {
  if (int filled = Line2AsUsual(line2, w); filled >= 0) return filled;
  return platform::scan(line2, "%*8c%8lf%8lf%7lf%8lf%8lf%11lf%6ld", w.Inclination, w.RAAN,
                        w.Eccentricity, w.ArgPerigee, w.MeanAnomaly, w.MeanMotion, w.EpochRev);
}

void ConvertElements(Run& run) {
  WorkingFields& w = run.work;
  // Kept from one set to the next: a set whose lines are missing is checked against the last.
  char line1[kElementLine] = "";
  char line2[kElementLine] = "";
  std::int16_t LineNum = 0;
  const NameIndex entries = IndexNames(run);
  std::vector<EntryLines> entry_lines(kTableSize);
  std::vector<std::string> progress(kTableSize);
  SetLines set{w.SatName, line1, line2, 0, 0, 0, false, false, false};
  int sets = 0;

  while (ReadElementLine(run, w.SatName, kNameLine)) {
    set.name_at = run.files.InFile.line();
    set.name_cut = run.files.InFile.cut();
    set.read1 = ReadElementLine(run, line1, kElementLine);
    set.line1_at = run.files.InFile.line();
    set.read2 = ReadElementLine(run, line2, kElementLine);
    set.line2_at = run.files.InFile.line();
    ++sets;

    CheckLineNumber(run, 1, line1, LineNum, set);
    CheckLineNumber(run, 2, line2, LineNum, set);

    // An empty name (a NUL first) would match every entry that no record filled.
    auto found = w.SatName[0] == '\0' ? entries.end() : entries.find(w.SatName);
    if (found == entries.end()) {
      if (run.check) CheckSet(run, set, false);
      continue;
    }
    // Only a set that gets a record is decoded: every field written must come from its own
    // lines (a record needs them whole), so what an earlier set left in a field never shows.
    int filled1 = DecodeLine1(line1, w);
    int filled2 = DecodeLine2(line2, w);
    bool whole1 = filled1 >= kLine1Needed && set.read1;
    bool whole2 = filled2 >= kLine2Needed && set.read2;
    w.EpochRev /= 10;          // its last digit is a check digit, not a digit of the count
    w.Eccentricity *= 1.0E-7;  // the field holds the digits after an implied decimal point
    if (run.check && whole1 && whole2) CheckSet(run, set, true);
    for (int y : found->second) {
      // A record from a line that fell short would carry the previous satellite's values.
      if (!whole1) {
        if (run.check) ExplainCutShort(run, 1, filled1, set);
        MissingLine(1, w.SatName);
      }
      if (!whole2) {
        if (run.check) ExplainCutShort(run, 2, filled2, set);
        MissingLine(2, w.SatName);
      }
      SelectEntry(run, y);
      if (run.check) {
        NoteRecord(run, y);
        continue;
      }
      OutputData(run, &entry_lines[static_cast<std::size_t>(y)]);
      ShowProgress(run, progress[static_cast<std::size_t>(y)]);
    }
  }
  if (run.check) CheckMatching(run, sets);
}
