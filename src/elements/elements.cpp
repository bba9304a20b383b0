#include "elements/elements.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/datafiles.h"
#include "elements/check.h"
#include "platform/format.h"
#include "station/catalogue.h"
#include "station/findings.h"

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
    const char* p = c.p;
    const int letter = Alpha5Value(*p);
    bool digits = letter >= 0;
    for (int i = 1; digits && i <= 4; ++i) digits = p[i] >= '0' && p[i] <= '9';
    if (digits) {
      auto n = static_cast<std::uint32_t>(letter);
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

// The columns a decoding by columns reads, whatever the line's length: the loop's own buffers
// hold kElementLine bytes, and a line from elsewhere is copied first. It reads past a line's
// end only where no column before it is NUL, which it finds as strnlen would.
constexpr std::size_t kReadable = 72;
static_assert(kReadable <= kElementLine);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t kOnes = 0x0101010101010101u;  // a 1 in each byte

// Eight columns as one word, the first in its lowest byte.
[[gnu::always_inline]] inline std::uint64_t Word(const char* p) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, 8);
  return x;
}

// Where a byte is 0: the lowest byte marked is always one (above it, a borrow may mark more).
[[gnu::always_inline]] inline std::uint64_t Nuls(std::uint64_t x) {
  return (x - kOnes) & ~x & (kOnes * 0x80);
}

// The eight bytes of a word as digits, the lowest byte the first, or false unless each is 0x30
// to 0x39. With the zeros taken off, a byte that was no digit has its high bit set, before or
// after adding 0x76 (which takes 0 to 9 to 0x76 to 0x7F); no borrow or carry from below reaches
// the lowest such byte, so it is always seen.
[[gnu::always_inline]] inline bool Digits(std::uint64_t x, std::uint64_t& value) {
  std::uint64_t d = x - kOnes * '0';
  if ((((d + kOnes * 0x76) | d) & (kOnes * 0x80)) != 0) return false;
  d = d * 10 + (d >> 8);  // pairs of digits, in the low byte of each 16 bits
  value = (((d & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
           (((d >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
          32;
  return true;
}

// Eight digits at `p`, or false.
[[gnu::always_inline]] inline bool EightDigits(const char* p, std::uint64_t& v) {
  std::uint64_t value = 0;
  if (!Digits(Word(p), value)) return false;
  v = v * 100000000 + value;
  return true;
}

// The first two bytes of a word, blanks there read as zeros: up to two blanks before the digits
// of a field of three places, where the patterns skip them.
[[gnu::always_inline]] inline std::uint64_t BlanksAsZeros(std::uint64_t x) {
  if ((x & 0xFF) == ' ') {
    x |= 0x10;
    if (((x >> 8) & 0xFF) == ' ') x |= 0x1000;
  }
  return x;
}

// "%8lf" over the eight columns at `p`, "III.FFFF": blanks, then digits up to the point, and
// four decimals. The point gives way to a zero in front, so the seven digits are one number,
// the field's value times 10^4.
[[gnu::always_inline]] inline bool Fixed3And4(const char* p, std::uint64_t& digits) {
  std::uint64_t x = Word(p);
  if (((x >> 24) & 0xFF) != '.') return false;
  x = BlanksAsZeros(x);
  return Digits(((x & 0xFFFFFF) << 8) | (x & 0xFFFFFFFF00000000u) | '0', digits);
}

// Columns [from, 69), 1 to 8 of them, hold blanks, then at least one digit up to column 69: the
// number put right in the field that ends a line, read from one word.
[[gnu::always_inline]] inline bool RightAlignedToEnd(const char* line, int from, std::uint64_t& v) {
  const int width = 69 - from;
  std::uint64_t x = Word(line + 61);
  // The bytes before the field, taken as zeros and as leading.
  std::uint64_t before = width == 8 ? 0 : ~std::uint64_t{0} >> (8 * width);
  x = (x & ~before) | (kOnes * '0' & before);
  std::uint64_t t = x ^ (kOnes * ' ');
  std::uint64_t blanks = ~(((t & (kOnes * 0x7F)) + kOnes * 0x7F) | t) & (kOnes * 0x80);
  std::uint64_t leading = ((blanks >> 7) * 0xFF) | before;
  if ((leading & (leading + 1)) != 0 || (blanks >> 63) != 0) return false;
  return Digits(x | blanks >> 3, v);
}

int Line1AsUsual(const char* line, WorkingFields& w, LineDigits& digits) {
  // "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld" on "1 NNNNNC YYLLLPPP YYDDD.DDDDDDDD S.DDDDDDDD ...
  // EEEEK": blanks stop every field where the next begins. The columns no field checks must
  // hold no NUL, which would end the line there.
  std::uint64_t head = Word(line);
  std::uint64_t epoch = Word(line + 16);
  if ((Nuls(head) | Nuls(Word(line + 8)) | Nuls(epoch) | Nuls(Word(line + 44)) |
       Nuls(Word(line + 52)) | Nuls(Word(line + 56))) != 0 ||
      line[32] != ' ' || line[43] != ' ' || IsDigit(line[69])) {
    return -1;
  }
  std::uint64_t number = 0;
  if (!Digits(((head >> 16) << 24) | 0x303030, number) || !IsDigit(line[18]) ||  // "000NNNNN"
      !IsDigit(line[19])) {
    return -1;
  }
  std::uint64_t year =
      static_cast<unsigned>(line[18] - '0') * 10u + static_cast<unsigned>(line[19] - '0');
  // The day's whole part, columns 21 to 23 and the point: blanks, then digits.
  std::uint64_t whole = BlanksAsZeros(epoch >> 32);
  if (((whole >> 24) & 0xFF) != '.') return -1;
  std::uint64_t day = 0, set = 0, decay = 0;
  if (!Digits(((whole & 0xFFFFFF) << 40) | 0x3030303030, day) ||  // "00000DDD"
      !EightDigits(line + 24, day) || !RightAlignedToEnd(line, 64, set)) {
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
  w.EpochDay = static_cast<double>(day) / 1e8;
  w.DecayRate = sign == '-' ? -rate : rate;
  w.ElementSet = static_cast<std::uint32_t>(set);
  digits.day = line + 20;
  digits.decay = static_cast<std::uint32_t>(decay);
  digits.decay_negative = sign == '-';
  return 5;
}

int Line2AsUsual(const char* line, WorkingFields& w, LineDigits& digits) {
  // "%*8c%8lf%8lf%7lf%8lf%8lf%11lf%6ld" on "2 NNNNN III.IIII RRR.RRRR EEEEEEE AAA.AAAA
  // MMM.MMMM NN.NNNNNNNNRRRRRK". Only the first eight columns are no field's, so only they
  // need a look for NUL.
  if (Nuls(Word(line)) != 0 || line[16] != ' ' || line[25] != ' ' || line[33] != ' ' ||
      line[42] != ' ' || line[51] != ' ' || IsDigit(line[69])) {
    return -1;
  }
  std::uint64_t inclination = 0, raan = 0, perigee = 0, anomaly = 0;
  // The eccentricity's seven digits behind the blank before them, which reads as a zero.
  std::uint64_t eccentricity = 0;
  if (!Fixed3And4(line + 8, inclination) || !Fixed3And4(line + 17, raan) ||
      !Digits(Word(line + 25) | 0x10, eccentricity) || !Fixed3And4(line + 34, perigee) ||
      !Fixed3And4(line + 43, anomaly)) {
    return -1;
  }
  // The mean motion takes eleven characters from its first digit: below 10 it begins with a
  // blank, and then its eleventh is the first of the revolution number's, if that is a digit.
  int rev_from = 63;
  int decimals = 8;
  std::uint64_t m = 0;
  if (line[52] == ' ') {
    if (!IsDigit(line[53]) || line[54] != '.' || !EightDigits(line + 55, m)) return -1;
    m += static_cast<std::uint64_t>(line[53] - '0') * 100000000;
    if (IsDigit(line[63])) {
      m = m * 10 + static_cast<unsigned>(line[63] - '0');
      decimals = 9;
      rev_from = 64;
    }
  } else {
    if (!IsDigit(line[52]) || !IsDigit(line[53]) || line[54] != '.' || !EightDigits(line + 55, m)) {
      return -1;
    }
    m += static_cast<std::uint64_t>((line[52] - '0') * 10 + (line[53] - '0')) * 100000000;
  }
  std::uint64_t rev = 0;
  if (!RightAlignedToEnd(line, rev_from, rev)) return -1;
  w.Inclination = static_cast<double>(inclination) / 1e4;
  w.RAAN = static_cast<double>(raan) / 1e4;
  w.Eccentricity = static_cast<double>(eccentricity);
  w.ArgPerigee = static_cast<double>(perigee) / 1e4;
  w.MeanAnomaly = static_cast<double>(anomaly) / 1e4;
  w.MeanMotion = static_cast<double>(m) / (decimals == 8 ? 1e8 : 1e9);
  w.EpochRev = static_cast<std::uint32_t>(rev);
  digits.angles[0] = line + 8;
  digits.angles[1] = line + 17;
  digits.angles[2] = line + 34;
  digits.angles[3] = line + 43;
  digits.eccentricity = static_cast<std::uint32_t>(eccentricity);
  digits.motion = decimals == 8 ? line + 52 : nullptr;
  return 7;
}

int Line1ByPatterns(const char* line1, WorkingFields& w) {
  CatalogueNumber SatNum{w.SatNum};
  return platform::scan(line1, "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld", SatNum, w.EpochYear,
                        w.EpochDay, w.DecayRate, w.ElementSet);
}

int Line2ByPatterns(const char* line2, WorkingFields& w) {
  return platform::scan(line2, "%*8c%8lf%8lf%7lf%8lf%8lf%11lf%6ld", w.Inclination, w.RAAN,
                        w.Eccentricity, w.ArgPerigee, w.MeanAnomaly, w.MeanMotion, w.EpochRev);
}

// A line of any length, copied where kReadable columns can be read.
template <int (*AsUsual)(const char*, WorkingFields&, LineDigits&)>
int ByColumns(const char* line, WorkingFields& w) {
  char copy[kReadable]{};
  std::memcpy(copy, line, strnlen(line, kReadable - 1));
  LineDigits digits{};
  return AsUsual(copy, w, digits);
}

// A set's two lines decoded as a record is written from them: by columns where both lines go so
// (their digits then in `digits`, for the record), else by the patterns; then the fields in the
// record's units. The lines must be readable to kReadable.
struct Decoded {
  int filled1, filled2;  // how many values of each line converted
  bool by_columns;       // the record is written from `digits`
};
[[gnu::always_inline]] inline Decoded DecodeForRecord(const char* line1, const char* line2,
                                                      WorkingFields& w, LineDigits& digits) {
  Decoded d{Line1AsUsual(line1, w, digits), 0, false};
  d.by_columns = d.filled1 >= 0;
  if (d.filled1 < 0) d.filled1 = Line1ByPatterns(line1, w);
  d.filled2 = Line2AsUsual(line2, w, digits);
  d.by_columns = d.by_columns && d.filled2 >= 0;
  if (d.filled2 < 0) d.filled2 = Line2ByPatterns(line2, w);
  w.EpochRev /= 10;          // its last digit is a check digit, not a digit of the count
  w.Eccentricity *= 1.0E-7;  // the field holds the digits after an implied decimal point
  return d;
}

// The name index as the loop looks names up: each name (with its line end, at most the 12
// characters a name line holds) as two words and its length, in open addressing. A name line
// is looked up with no string hash, no division and no call.
class NameTable {
 public:
  explicit NameTable(const NameIndex& index) {
    for (const auto& [name, entries] : index) {
      if (name.empty() || name.size() >= kNameLine) continue;  // no name line can hold it
      char bytes[kNameLine]{};
      name.copy(bytes, name.size());
      Key key = KeyOf(bytes, name.size());
      std::size_t i = SlotOf(key);
      while (slots_[i].entries != nullptr) i = (i + 1) % kSlots;
      slots_[i] = {key, &entries};
    }
  }

  // The entries of the name line in `name`, a NUL-ended buffer of kNameLine bytes; null if none.
  const std::vector<int>* find(const char* name) const {
    std::uint64_t nuls = Nuls(Word(name));
    std::size_t len =
        nuls != 0 ? static_cast<std::size_t>(std::countr_zero(nuls)) / 8
                  : 5 + static_cast<std::size_t>(std::countr_zero(Nuls(Word(name + 5)))) / 8;
    Key key = KeyOf(name, len);
    for (std::size_t i = SlotOf(key);; i = (i + 1) % kSlots) {
      const Slot& s = slots_[i];
      if (s.entries == nullptr) return nullptr;
      if (s.key.head == key.head && s.key.tail == key.tail && s.key.len == key.len) {
        return s.entries;
      }
    }
  }

 private:
  struct Key {
    std::uint64_t head;  // the first eight characters, zeros past the name
    std::uint64_t tail;  // the rest, likewise
    std::size_t len;
  };
  struct Slot {
    Key key;
    const std::vector<int>* entries;
  };
  static constexpr std::size_t kSlots = 256;  // at most 99 names: never half full

  // The `len`, at most 12, characters at `p`, which holds kNameLine bytes.
  static Key KeyOf(const char* p, std::size_t len) {
    auto keep = [](std::size_t n) {
      return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    };
    std::uint32_t rest = 0;
    std::memcpy(&rest, p + 8, 4);
    return {Word(p) & keep(len), rest & keep(len > 8 ? len - 8 : 0), len};
  }
  static std::size_t SlotOf(const Key& k) {
    return static_cast<std::size_t>(((k.head ^ (k.tail << 1) ^ k.len) * 0x9E3779B97F4A7C15u) >> 56);
  }

  Slot slots_[kSlots]{};
};

}  // namespace

int DecodeLine1(const char* line1, WorkingFields& w) {
  if (int filled = ByColumns<Line1AsUsual>(line1, w); filled >= 0) return filled;
  return Line1ByPatterns(line1, w);
}

int DecodeLine2(const char* line2, WorkingFields& w) {
  if (int filled = ByColumns<Line2AsUsual>(line2, w); filled >= 0) return filled;
  return Line2ByPatterns(line2, w);
}

void ConvertElements(Run& run) {
  WorkingFields& w = run.work;
  // Kept from one set to the next: a set whose lines are missing is checked against the last.
  char line1[kElementLine] = "";
  char line2[kElementLine] = "";
  std::int16_t LineNum = 0;
  const NameIndex entries = IndexNames(run);
  const NameTable names(entries);
  LineDigits digits{};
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
    const std::vector<int>* found = w.SatName[0] == '\0' ? nullptr : names.find(w.SatName);
    if (found == nullptr) {
      if (run.check) CheckSet(run, set, false);
      continue;
    }
    // Only a set that gets a record is decoded: every field written must come from its own
    // lines (a record needs them whole), so what an earlier set left in a field never shows.
    // The loop's buffers can be read to kReadable: no copy first. Where both lines went by
    // columns, their digits write the record.
    const Decoded decoded = DecodeForRecord(line1, line2, w, digits);
    const int filled1 = decoded.filled1;
    const int filled2 = decoded.filled2;
    const bool by_columns = decoded.by_columns;
    bool whole1 = filled1 >= kLine1Needed && set.read1;
    bool whole2 = filled2 >= kLine2Needed && set.read2;
    if (run.check && whole1 && whole2) CheckSet(run, set, true);
    for (int y : *found) {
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
      OutputData(run, &entry_lines[static_cast<std::size_t>(y)], by_columns ? &digits : nullptr);
      ShowProgress(run, progress[static_cast<std::size_t>(y)]);
    }
  }
  if (run.check) CheckMatching(run, sets);
}

std::string KepsElementsOf(std::string_view line1, std::string_view line2) {
  // As the run reads them: each line with its line end, in a buffer of its own size.
  char one[kElementLine]{};
  char two[kElementLine]{};
  const std::size_t most = kElementLine - 2;
  std::memcpy(one, line1.data(), std::min(line1.size(), most));
  one[std::min(line1.size(), most)] = '\n';
  std::memcpy(two, line2.data(), std::min(line2.size(), most));
  two[std::min(line2.size(), most)] = '\n';
  WorkingFields w{};
  LineDigits digits{};
  const Decoded d = DecodeForRecord(one, two, w, digits);
  if (d.filled1 < kLine1Needed || d.filled2 < kLine2Needed) return {};
  return KepsElementLines(w, d.by_columns ? &digits : nullptr);
}
