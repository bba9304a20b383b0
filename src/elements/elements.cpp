#include "elements/elements.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datafiles/datafiles.h"
#include "driver/check.h"
#include "elements/check.h"
#include "platform/format.h"

namespace {

constexpr std::size_t kNameLine = 13;
constexpr std::size_t kElementLine = 100;

// Line 1 must convert as far as DecayRate and line 2 as far as EpochRev for a record to show
// this set's elements only; what follows DecayRate on line 1 is written nowhere.
constexpr int kLine1Needed = 4;
constexpr int kLine2Needed = 7;

// Where the reader stands in the file: a name line longer than its buffer comes in pieces,
// and a dry run names the file's own line of each.
struct ElementLines {
  int next = 1;
  int at = 0;        // where the last piece began
  bool cut = false;  // the last piece ended before its line did
};

bool ReadElementLine(Run& run, ElementLines& pos, char* buf, std::size_t size) {
  std::size_t got = run.files.InFile.read_line(buf, size);
  if (run.files.InFile.failed()) EndRun(1, "Cannot open input file\n");
  pos.at = pos.next;
  pos.cut = got > 0 && buf[got - 1] != '\n';
  if (got > 0 && !pos.cut) ++pos.next;
  return got > 0;
}

// The entries of each name that the search from index 1 to total - 1 finds, in index order.
// Built once per run, it spares every set a walk along the table.
using NameIndex = std::unordered_map<std::string_view, std::vector<int>>;

NameIndex IndexNames(const Run& run) {
  NameIndex index;
  for (int y = 1; y < run.total; ++y) index[run.sat_rec_array[y].rec_name].push_back(y);
  return index;
}

[[noreturn]] void MissingLine(int which, const char* SatName) {
  std::string message =
      which == 1 ? "Line 1 not present for satellite " : "Line 2 not present for satellite ";
  std::size_t from_file = message.size();
  EndRun(255, message + SatName, from_file);
}

// The name shown is the name line, which equals a name token of velkran4.cfg, the station's own
// file: no byte of the element file reaches the screen here unless the station put it there.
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

int DecodeLine1(const char* line1, WorkingFields& w) {
  CatalogueNumber SatNum{w.SatNum};
  return platform::scan(line1, "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld", SatNum, w.EpochYear,
                        w.EpochDay, w.DecayRate, w.ElementSet);
}

int DecodeLine2(const char* line2, WorkingFields& w) {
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
  ElementLines pos;
  SetLines set{w.SatName, line1, line2, 0, 0, 0, false, false, false};
  int sets = 0;

  while (ReadElementLine(run, pos, w.SatName, kNameLine)) {
    set.name_at = pos.at;
    set.name_cut = pos.cut;
    set.read1 = ReadElementLine(run, pos, line1, kElementLine);
    set.line1_at = pos.at;
    set.read2 = ReadElementLine(run, pos, line2, kElementLine);
    set.line2_at = pos.at;
    ++sets;

    platform::scan(line1, "%1d", LineNum);
    if (LineNum != 1) {
      if (run.check) ExplainMissing(run, 1, set);
      MissingLine(1, w.SatName);
    }
    platform::scan(line2, "%1d", LineNum);
    if (LineNum != 2) {
      if (run.check) ExplainMissing(run, 2, set);
      MissingLine(2, w.SatName);
    }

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
