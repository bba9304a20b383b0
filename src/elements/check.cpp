#include "elements/check.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/check.h"

namespace {

// The name line without its line end.
std::string NameOf(const char* line) {
  std::string s = line;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string Stripped(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string Folded(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* FirstVisible(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

bool IsBlank(const char* line) {
  return *FirstVisible(line) == '\n' || *FirstVisible(line) == '\0';
}

void Error(Run& run, int line, const std::string& text) {
  Note(run, Severity::error, run.check->elements, line, text);
}

void Warning(Run& run, int line, const std::string& text) {
  Note(run, Severity::warning, run.check->elements, line, text);
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long DaysFromCivil(long y, long m, long d) {
  y -= m <= 2 ? 1 : 0;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string CivilFromDays(long z) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp + (mp < 10 ? 3 : -9);
  char buf[80];
  (void)std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y + (m <= 2 ? 1 : 0), m, d);
  return buf;
}

// The modulo-10 check of an element line: its digits summed, a minus sign counting 1.
void CheckDigit(Run& run, const char* line, int at) {
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == ' ')) --n;
  if (n != 69 || !std::isdigit(static_cast<unsigned char>(line[68]))) return;
  int sum = 0;
  for (std::size_t i = 0; i < 68; ++i) {
    if (std::isdigit(static_cast<unsigned char>(line[i]))) sum += line[i] - '0';
    if (line[i] == '-') sum += 1;
  }
  if (sum % 10 != line[68] - '0') {
    Warning(run, at,
            "the check digit is " + std::string(1, line[68]) + " but the line sums to " +
                std::to_string(sum % 10) + ": a damaged line");
  }
}

}  // namespace

void ExplainMissing(Run& run, int which, const SetLines& set) {
  const char* line = which == 1 ? set.line1 : set.line2;
  int at = which == 1 ? set.line1_at : set.line2_at;
  bool read = which == 1 ? set.read1 : set.read2;
  std::string name = NameOf(set.name);
  const char* first = FirstVisible(set.name);
  std::string where = " of " + Quoted(name);
  if (*first == '<' || *FirstVisible(line) == '<') {
    Error(run, set.name_at,
          "this is not an element file: it looks like an HTML page (a failed download?)");
  } else if (first[0] == '1' && first[1] == ' ' && (set.name_cut || *FirstVisible(line) == '2')) {
    Error(run, set.name_at,
          "a file of two-line sets without name lines: each set needs the satellite's name on "
          "the line before it");
  } else if (set.name_cut && which == 1) {
    std::string text = "the name line has 12 or more characters: its first 12, " + Quoted(name) +
                       ", are the name and the rest is taken as line 1";
    std::string bare = Stripped(name);
    if (bare.size() < name.size()) {
      text += "; without its trailing blanks it reads " + Quoted(bare) +
              ", but names must match velkran4.cfg exactly: strip the blanks at the ends of "
              "the name lines";
    }
    Error(run, set.name_at, text);
  } else if (!read) {
    Error(run, at, "the file ends before line " + std::to_string(which) + where);
  } else if (IsBlank(line)) {
    Error(run, at,
          "a blank line where line " + std::to_string(which) + where +
              " belongs: a blank line between sets puts the file out of step");
  } else if (IsBlank(set.name)) {
    Error(run, set.name_at,
          "a blank line where a name line belongs: a blank line between sets puts the file out "
          "of step");
  } else {
    Error(run, at,
          "line " + std::to_string(which) + where + " must begin with " + std::to_string(which) +
              ": it reads " + Quoted(NameOf(line)));
  }
}

void ExplainCutShort(Run& run, int which, int filled, const SetLines& set) {
  static const char* const kLine1[] = {"catalogue number", "epoch year", "epoch day", "decay rate"};
  static const char* const kLine2[] = {"inclination",         "right ascension", "eccentricity",
                                       "argument of perigee", "mean anomaly",    "mean motion",
                                       "revolution number"};
  bool read = which == 1 ? set.read1 : set.read2;
  int at = which == 1 ? set.line1_at : set.line2_at;
  std::string name = Quoted(NameOf(set.name));
  if (!read) {
    Error(run, at, "the file ends before line " + std::to_string(which) + " of " + name);
    return;
  }
  const char* field = which == 1 ? kLine1[filled] : kLine2[filled];
  Error(run, at,
        "line " + std::to_string(which) + " of " + name + " is cut short: its " + field +
            " is missing or no number, and a configured satellite's record needs it");
}

void CheckSet(Run& run, const SetLines& set, bool matched) {
  CheckDigit(run, set.line1, set.line1_at);
  CheckDigit(run, set.line2, set.line2_at);
  if (std::strncmp(set.line1 + 2, set.line2 + 2, 5) != 0 && std::strlen(set.line1) > 7 &&
      std::strlen(set.line2) > 7) {
    Warning(run, set.line2_at,
            "line 2 is of catalogue number " + Quoted(std::string(set.line2 + 2, 5)) +
                " and line 1 of " + Quoted(std::string(set.line1 + 2, 5)));
  }
  std::string name = NameOf(set.name);
  const WorkingFields& w = run.work;
  if (matched) {
    // A field that reads as a number far from any day of a year ("264.51e+78") is written as
    // it reads; it has no date to age.
    if (!(w.EpochDay >= 0 && w.EpochDay < 1000)) {
      char day[64];
      (void)std::snprintf(day, sizeof day, "%g", w.EpochDay);
      Warning(run, set.line1_at,
              Quoted(name) + ": the epoch day reads as " + day + ", which is no day of a year");
      return;
    }
    long year = static_cast<long>(w.EpochYear % 100);
    year += year >= 57 ? 1900 : 2000;
    double epoch = static_cast<double>(DaysFromCivil(year, 1, 1)) + w.EpochDay - 1;
    double today = static_cast<double>(run.check->today) / 86400.0;
    double age = today - epoch;
    char text[160];
    (void)std::snprintf(text, sizeof text, "epoch %s, %.1f days before today",
                        CivilFromDays(static_cast<long>(epoch)).c_str(), age);
    Note(run, age > 14 ? Severity::warning : Severity::note, run.check->elements, set.line1_at,
         Quoted(name) + ": " + text + (age > 14 ? ": older than 14 days" : ""));
    return;
  }
  std::string bare = Folded(Stripped(name));
  for (int y = 1; y < run.total && !bare.empty(); ++y) {
    std::string configured = NameOf(run.sat_rec_array[y].rec_name);
    if (run.check->entry_line[y] != 0 && Folded(configured) == bare) {
      Warning(run, set.name_at,
              "the name " + Quoted(name) + " matches no record; record " + std::to_string(y) +
                  " is named " + Quoted(configured) +
                  ": names must match velkran4.cfg exactly, case and blanks included");
      return;
    }
  }
  if (Stripped(name).size() < name.size()) {
    Warning(run, set.name_at,
            "the name " + Quoted(name) +
                " ends in blanks, so it matches no record: names must match velkran4.cfg "
                "exactly");
  }
}

void CheckMatching(Run& run, int sets) {
  Check& check = *run.check;
  if (sets == 0) {
    Warning(run, 0, "no element set at all: the run would leave data files without records");
    return;
  }
  if (check.records == 0) {
    Warning(run, 0,
            "no set names a configured satellite: the run would leave data files without "
            "records");
  }
  for (int y = 1; y < run.total; ++y) {
    if (check.entry_line[y] == 0 || check.matched[y]) continue;
    std::string name = NameOf(run.sat_rec_array[y].rec_name);
    Note(run, Severity::warning, check.cfg, check.entry_line[y],
         "record " + std::to_string(y) + " (" + Quoted(name) + ") gets no record: no set in " +
             Escaped(check.elements) + " is named " + Quoted(name));
  }
}
