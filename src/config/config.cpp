#include "config/config.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/dos_text.h"
#include "platform/format.h"
#include "platform/scan.h"
#include "station/findings.h"

namespace {

constexpr std::size_t kLine = 80;
// A line of the file as a finding quotes it: enough to know it by, short enough for one line.
constexpr std::size_t kQuoted = 24;
constexpr const char* kCannotRead = "Cannot open input Configuration File <VELKRAN4.CFG>\n";
constexpr const char* kHeader1 = "VELKRAN4 Configuration File";
constexpr const char* kHeader2 = "Copyright Grelmondavistra 1994";
constexpr const char* kMendFirst =
    "velkran4: velkran4.cfg must be mended first: nothing is written\n";

// What the loader has read: a pass that reads nothing stores the last record again, and one
// that meets the end of the file inside a record leaves the last record unsearched.
struct CfgLines {
  int pieces = 0;        // read so far
  bool partial = false;  // the last pass met the end of the file inside its record
};

// Reads a line of the configuration; returns the file's line where it began.
int ReadCfgLine(Run& run, CfgLines& at, char (&buf)[kLine]) {
  std::size_t n = run.files.cfgfile.read_line(buf, kLine);
  if (run.files.cfgfile.failed()) EndRun(1, kCannotRead);
  if (n > 0) ++at.pieces;
  // A configuration of more lines than an int counts is no station's: its lines are named
  // as the last that an int can.
  return static_cast<int>(std::min<std::int64_t>(run.files.cfgfile.line(), INT_MAX));
}

// The first column, from 1, where `line` does not begin as `expected` does; 0 if it does.
std::size_t FirstDifference(const char* line, const char* expected) {
  std::size_t n = std::strlen(expected);
  for (std::size_t i = 0; i < n; ++i) {
    if (line[i] != expected[i]) return i + 1;
  }
  return 0;
}

// A finding of the file: a dry run's, or a line of its own on --select's console, in the same
// form.
void CfgSays(Run& run, Severity severity, int at, const std::string& text) {
  if (run.check) {
    Note(run, severity, run.check->cfg, at, text);
    return;
  }
  std::string where = EscapedPath(run.cfg_file);
  if (at > 0) where += ':' + std::to_string(at);
  platform::print(run.console,
                  where + (severity == Severity::error ? ": error: " : ": note: ") + text + "\n");
}

void CfgError(Run& run, int at, const std::string& text) {
  CfgSays(run, Severity::error, at, text);
}

void CheckHeader(Run& run, const char* line, int at, const char* expected) {
  std::size_t column = FirstDifference(line, expected);
  if (column == 0) return;
  std::string text = "the header line must begin with " + Quoted(expected, 30) + "; column " +
                     std::to_string(column) + " differs";
  CfgError(run, at, text);
}

// What a dry run says of one record's lines, before they are stored.
struct RecordLines {
  const char (*text)[kLine];
  const int* at;  // the file's line of each
  int read;       // how many were there to read: 17, or fewer where the file ends
};

constexpr const char* kFields[17] = {"record number", "name",     "ALon",    "ALat",   "AOSMode",
                                     "TransMode",     "RX1Freq",  "RX2Freq", "RXMode", "RXAddress",
                                     "RXDoppler",     "TX1Freq",  "TX2Freq", "TXMode", "TXAddress",
                                     "TXDoppler",     "separator"};

// As the record keeps it, to three decimals; a value too large for a line of its own is shown
// by its leading digits.
std::string Value(double v) {
  char buf[platform::kFormatMax];
  if (!(v > -1e15 && v < 1e15)) {
    (void)std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
  }
  return {buf, platform::format_fixed(buf, v, 3)};
}

std::string Value(std::int32_t v) {
  char buf[platform::kFormatMax];
  return {buf, platform::format_long(buf, v)};
}

// A value line: one that does not convert inherits the field's earlier value; one with text
// after its number is read as the number alone.
template <typename T>
void CheckValue(Run& run, const RecordLines& r, int k, T before) {
  if (k >= r.read) return;  // said once, for the whole record
  platform::cursor c{r.text[k]};
  T value{};
  bool ok = false;
  if constexpr (std::is_same_v<T, double>) {
    ok = platform::scan_double(c, 0, value);
  } else {
    ok = platform::scan_long(c, 0, value);
  }
  const std::string& cfg = run.check->cfg;
  if (!ok) {
    Note(run, Severity::warning, cfg, r.at[k],
         std::string(kFields[k]) + " " + Quoted(platform::without_line_end(r.text[k]), kQuoted) +
             " is no number: the record keeps the value before it, " + Value(before));
    return;
  }
  while (*c.p != '\0' && platform::is_space(*c.p)) ++c.p;
  if (*c.p != '\0') {
    Note(run, Severity::note, cfg, r.at[k],
         std::string(kFields[k]) + " " + Quoted(platform::without_line_end(r.text[k]), kQuoted) +
             " is read as " + Value(value) + "; the rest of the line is not looked at");
  }
  if constexpr (!std::is_same_v<T, double>) {
    if ((k == 8 || k == 9 || k == 10) && (value < 0 || value > 65535)) {
      Note(run, Severity::warning, cfg, r.at[k],
           std::string(kFields[k]) + " " + Value(value) + " is kept to 16 bits: written as " +
               Value(static_cast<std::int32_t>(static_cast<std::uint16_t>(value))));
    }
  }
}

void CheckRecord(Run& run, const RecordLines& r, bool numbered, std::int32_t number,
                 const char* name) {
  Check& check = *run.check;
  const std::string& cfg = check.cfg;
  for (int k = 0; k < 17; ++k) {
    if (r.text[k][0] != '\0' && r.text[k][std::strlen(r.text[k]) - 1] != '\n' &&
        std::strlen(r.text[k]) == kLine - 1) {
      Note(run, Severity::warning, cfg, r.at[k],
           "the line is longer than 78 characters: the rest is read as the next line, and every "
           "later line is out of step");
    }
  }
  if (r.read < 17) {
    Note(run, Severity::warning, cfg, r.at[r.read - 1],
         "the file ends inside a record, after its line " + std::to_string(r.read) + " of 17" +
             (r.read < 16 ? ": the fields after it keep the values before them" : ""));
  }
  if (!numbered) {
    Note(run, Severity::warning, cfg, r.at[0],
         "record number " + Quoted(platform::without_line_end(r.text[0]), kQuoted) +
             " is no number: it takes the number before it, " + Value(number) +
             ", and replaces that record");
  }
  bool in_table = number >= 0 && number < kTableSize;
  if (!in_table) {
    Note(run, Severity::warning, cfg, r.at[0],
         "record number " + Value(number) + " is outside 0 to 99: the record is left out");
  } else if (number == 0) {
    Note(run, Severity::warning, cfg, r.at[0],
         "record number 0 is never searched: number the records from 1");
  } else if (numbered && check.entry_line[number] != 0) {
    Note(run, Severity::warning, cfg, r.at[0],
         "record number " + Value(number) + " is used again (first at line " +
             std::to_string(check.entry_line[number]) + "): the earlier record is replaced");
  }
  // "%13s" takes the first word: "ISS (ZARYA)" is read as "ISS".
  const char* text = r.text[1];
  const char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  const char* gap = std::strpbrk(start, " \t");
  const char* after = gap;
  while (after != nullptr && (*after == ' ' || *after == '\t')) ++after;
  if (gap != nullptr && *after != '\0' && *after != '\n' && *after != '\r') {
    Note(run, Severity::warning, cfg, r.at[1],
         "the name line " + Quoted(platform::without_line_end(text), kQuoted) +
             " holds a blank: the name is read as " + Quoted(name) + ", its first word",
         static_cast<int>(gap - text) + 1);
  }
  if (std::strlen(name) >= 12) {
    Note(run, Severity::warning, cfg, r.at[1],
         "name " + Quoted(name) + " has " + std::to_string(std::strlen(name)) +
             " characters: a name of 12 or more never matches a name line");
  }
  if (in_table) check.entry_line[number] = r.at[0];
}

void CheckValues(Run& run, const RecordLines& r, const WorkingFields& before) {
  CheckValue(run, r, 2, static_cast<std::int32_t>(before.ALon));
  CheckValue(run, r, 3, static_cast<std::int32_t>(before.ALat));
  CheckValue(run, r, 4, static_cast<std::int32_t>(before.AOSMode));
  CheckValue(run, r, 5, static_cast<std::int32_t>(before.TransMode));
  CheckValue(run, r, 6, before.RX1Freq);
  CheckValue(run, r, 7, before.RX2Freq);
  CheckValue(run, r, 8, static_cast<std::int32_t>(before.RXMode));
  CheckValue(run, r, 9, static_cast<std::int32_t>(before.RXAddress));
  CheckValue(run, r, 10, static_cast<std::int32_t>(before.RXDoppler));
  CheckValue(run, r, 11, before.TX1Freq);
  CheckValue(run, r, 12, before.TX2Freq);
  CheckValue(run, r, 13, static_cast<std::int32_t>(before.TXMode));
  CheckValue(run, r, 14, static_cast<std::int32_t>(before.TXAddress));
  CheckValue(run, r, 15, static_cast<std::int32_t>(before.TXDoppler));
}

// After the last record: which entries the search would never reach, and which names two
// records share.
void CheckTable(Run& run, const CfgLines& at, bool line_end) {
  Check& check = *run.check;
  const std::string& cfg = check.cfg;
  if (run.total > 100) {
    Note(run, Severity::warning, cfg, 0,
         std::to_string(run.total - 1) +
             " records: the run warns and waits for a key, and searches records 1 to 99 only");
  }
  int searched = run.total > 100 ? 100 : run.total;
  for (int y = 1; y < kTableSize; ++y) {
    const sat_rec& e = run.sat_rec_array[y];
    if (check.entry_line[y] == 0) continue;
    std::string name(platform::without_line_end(e.rec_name));
    if (y >= searched) {
      std::string fix = (!line_end || at.partial) && y == searched
                            ? "end the file with a line end after the last record"
                            : "number the records from 1 upwards without gaps";
      Note(run, Severity::warning, cfg, check.entry_line[y],
           "record " + std::to_string(y) + " (" + Quoted(name) + ") is never searched, only 1 to " +
               std::to_string(searched - 1) + ": " + fix);
      continue;
    }
    for (int z = 1; z < y; ++z) {
      if (check.entry_line[z] != 0 && std::strcmp(run.sat_rec_array[z].rec_name, e.rec_name) == 0) {
        Note(run, Severity::note, cfg, check.entry_line[y],
             "record " + std::to_string(y) + " has the name of record " + std::to_string(z) + ", " +
                 Quoted(name) + ": each set of that name gets two records");
        break;
      }
    }
  }
}

// Whether a line holds a whole number and nothing else, as no name line of a station does.
bool LoneNumber(const char* line) {
  platform::cursor c{line};
  std::int32_t value = 0;
  if (!platform::scan_long(c, 0, value)) return false;
  while (*c.p != '\0' && platform::is_space(*c.p)) ++c.p;
  return *c.p == '\0';
}

// Whether a line holds a word where a number belongs: something, and no number first.
bool WordNotNumber(const char* line) {
  platform::cursor c{line};
  while (*c.p != '\0' && platform::is_space(*c.p)) ++c.p;
  if (*c.p == '\0') return false;
  std::int32_t value = 0;
  return !platform::scan_long(c, 0, value);
}

// A line left out of a record, or one too many in it, shifts every record after it by a line:
// the next record's name line then holds the record number, and its number line the name (a
// line left out) or its ALon line the name (one too many). A name of digits and a word on one
// of those lines at once, never one alone, say so: each alone is the station's own choice. `before`
// is the record read before this one (0 for none) and `before_at` its first line. Returns
// whether the record is out of step.
bool OutOfStep(Run& run, const RecordLines& r, std::int32_t before, int before_at) {
  if (r.read < 3 || !LoneNumber(r.text[1])) return false;
  const bool missing = WordNotNumber(r.text[0]) && !WordNotNumber(r.text[2]);
  if (!missing && !WordNotNumber(r.text[2])) return false;
  std::string which = before_at == 0
                          ? std::string(missing ? "a line is missing after the header"
                                                : "a line too many stands after the header")
                          : "record " + Value(before) + " (line " + std::to_string(before_at) +
                                " on)" + (missing ? " lacks a line" : " has a line too many");
  CfgError(run, r.at[0],
           "out of step from here: " + which + ": every later record is read shifted");
  CfgSays(run, Severity::note, r.at[0],
          "this record's number line reads " + Quoted(platform::without_line_end(r.text[0]), 16) +
              " and its name line " + Quoted(platform::without_line_end(r.text[1]), 16) +
              ": give each record its 17 lines");
  return true;
}

bool HeaderIsRight(const char* header_1, const char* header_2) {
  return std::strncmp(header_1, kHeader1, 27) == 0 && std::strncmp(header_2, kHeader2, 30) == 0;
}

}  // namespace

void LoadSatTable(Run& run) {
  CfgLines at;
  char header_1[kLine] = "";
  char header_2[kLine] = "";
  int at_1 = ReadCfgLine(run, at, header_1);
  int at_2 = ReadCfgLine(run, at, header_2);
  if (!HeaderIsRight(header_1, header_2)) {
    if (run.check || run.selecting) {
      CheckHeader(run, header_1, at_1, kHeader1);
      CheckHeader(run, header_2, at_2, kHeader2);
    }
    if (run.selecting) EndRun(1, kMendFirst);
    EndRun(1, "\nIncorrect Configuration Header\n");
  }

  // A line that does not convert leaves its variable as the previous record set it, and that
  // value is stored again: these live across passes on purpose.
  WorkingFields& w = run.work;
  std::uint32_t number = 0;
  char name[14] = "";
  char cfg_line[17][kLine];
  int line_at[17];
  // The record read before, for a dry run and --select, which refuse a file out of step.
  std::int32_t before = 0;
  int before_at = 0;
  bool out_of_step = false;

  while (!run.files.cfgfile.eof()) {
    if (run.total < INT16_MAX) ++run.total;  // counts on past 100 only to be lowered to it
    const int pieces = at.pieces;
    for (int k = 0; k < 17; ++k) {
      cfg_line[k][0] = '\0';
      line_at[k] = ReadCfgLine(run, at, cfg_line[k]);
    }

    bool numbered = platform::scan(cfg_line[0], "%ld", number) == 1;
    auto index = static_cast<std::int32_t>(number);
    // A number outside the table would store outside it: such a record is left out. A pass
    // that merely reuses such a number has been reported already.
    bool in_table = index >= 0 && index < kTableSize;
    const RecordLines lines{cfg_line, line_at, at.pieces - pieces};
    at.partial = lines.read > 0 && lines.read < 17;
    const WorkingFields before_values = w;
    sat_rec ignored{};  // where a left-out record's values go; never read
    sat_rec& e = in_table ? run.sat_rec_array[index] : ignored;
    e.rec_num = static_cast<std::int16_t>(number);
    platform::scan(cfg_line[1], "%13s", name);
    (void)std::snprintf(e.rec_name, sizeof e.rec_name, "%s\n", name);
    // The pass after a last line end reads nothing and stores the last record again, as it was.
    if (run.check && at.pieces != pieces) {
      CheckRecord(run, lines, numbered, index, name);
      CheckValues(run, lines, before_values);
    }
    if ((run.check || run.selecting) && at.pieces != pieces && !out_of_step) {
      out_of_step = OutOfStep(run, lines, before, before_at);
      if (out_of_step && run.check) run.check->out_of_step = true;
      before = index;
      before_at = line_at[0];
    }
    // From a record out of step on, --select has said why the numbers are what they are.
    if (numbered && !in_table && !run.check && !out_of_step) {
      char note[80];
      (void)std::snprintf(note, sizeof note,
                          "Record number %ld is outside 0 to 99 and is ignored\n",
                          static_cast<long>(index));
      platform::print(run.console, note);
    }
    platform::scan(cfg_line[2], "%ld", w.ALon);
    e.ALon = w.ALon;
    platform::scan(cfg_line[3], "%ld", w.ALat);
    e.ALat = w.ALat;
    platform::scan(cfg_line[4], "%ld", w.AOSMode);
    e.AOSMode = w.AOSMode;
    platform::scan(cfg_line[5], "%ld", w.TransMode);
    e.TransMode = w.TransMode;
    platform::scan(cfg_line[6], "%lf", w.RX1Freq);
    e.RX1Freq = w.RX1Freq;
    platform::scan(cfg_line[7], "%lf", w.RX2Freq);
    e.RX2Freq = w.RX2Freq;
    platform::scan(cfg_line[8], "%ld", w.RXMode);
    e.RXMode = static_cast<std::uint16_t>(w.RXMode);
    platform::scan(cfg_line[9], "%ld", w.RXAddress);
    e.RXAddress = static_cast<std::uint16_t>(w.RXAddress);
    platform::scan(cfg_line[10], "%ld", w.RXDoppler);
    e.RXDoppler = static_cast<std::uint16_t>(w.RXDoppler);
    platform::scan(cfg_line[11], "%lf", w.TX1Freq);
    e.TX1Freq = w.TX1Freq;
    platform::scan(cfg_line[12], "%lf", w.TX2Freq);
    e.TX2Freq = w.TX2Freq;
    platform::scan(cfg_line[13], "%ld", w.TXMode);
    e.TXMode = w.TXMode;
    platform::scan(cfg_line[14], "%ld", w.TXAddress);
    e.TXAddress = w.TXAddress;
    platform::scan(cfg_line[15], "%ld", w.TXDoppler);
    e.TXDoppler = w.TXDoppler;
  }
  const bool line_end = !run.files.cfgfile.cut();  // the file's last line has its line end
  run.files.cfgfile.close();
  if (run.check) CheckTable(run, at, line_end);
  if (out_of_step && run.selecting) EndRun(1, kMendFirst);

  if (run.total > 100) {
    // A dry run never waits: it has said so above; nor does a selection, which a pipe runs.
    if (!run.check && !run.selecting) {
      platform::clear_screen(run.console);
      platform::print(run.console,
                      "\nWARNING !!!\n"
                      "Your VELKRAN4.CFG File has more than 99 entries. \n"
                      "Only the first 99 will be entered\n"
                      "Press any key to continue\n");
      platform::wait_key(run.console);
      platform::print(run.console, "\n\n");
    }
    run.total = 100;
  }
}
