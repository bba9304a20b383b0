#include "elements/check.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos_text.h"
#include "station/catalogue.h"
#include "station/element_lines.h"
#include "station/findings.h"

namespace {

using platform::trimmed;
using platform::trimmed_right;
using platform::without_line_end;

// Whether `a` and `b` are the same but for the case of their letters.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Besides being quick, this keeps b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Names can hold bytes above 127; tolower is undefined for a negative char, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// `n` characters from `text`, without the spaces at their ends (a tab stays).
std::string_view WithoutSpacesAround(const char* text, std::size_t n) {
  // The view does not stop at a NUL, so the caller must know that n characters are there;
  // CheckNumber tests the line's length first.
  std::string_view s(text, n);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Stops at the line end or the NUL at the latest, so the result can always be dereferenced.
const char* FirstVisible(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

bool IsBlank(const char* line) {
  return *FirstVisible(line) == '\n' || *FirstVisible(line) == '\0';
}

void Error(Run& run, std::int64_t line, const std::string& text, int column = 0) {
  Note(run, Severity::error, run.check->elements, line, text, column);
}

void Warning(Run& run, std::int64_t line, const std::string& text, int column = 0) {
  Note(run, Severity::warning, run.check->elements, line, text, column);
}

// A warning where an element line's check digit is not the one its columns give.
void NoteCheckDigit(Run& run, const char* line, std::int64_t at) {
  // The line end and trailing blanks are dropped first, so that a padded line still counts as 69
  // columns.
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == ' ')) --n;
  // A line of another length, or with no digit in column 69 (index 68), has no check digit to
  // compare and passes without a word.
  if (n != 69 || !std::isdigit(static_cast<unsigned char>(line[68]))) return;
  const int sum = CheckDigitOf(std::string_view(line, n));
  if (sum != line[68] - '0') {
    Warning(run, at,
            "the check digit is " + std::string(1, line[68]) + " but the line sums to " +
                std::to_string(sum) + ": a damaged line",
            69);
  }
}

}  // namespace

// The first line of a file that holds no set, as a finding shows it.
std::string Opening(const SetLines& set) {
  // A name line too long for its buffer goes on in line1, so joining the two restores it: "No GP
  // data found" arrives as "No GP data f" and "ound".
  std::string first = set.name;
  if (set.name_cut) first += set.line1;
  while (!first.empty() && (first.back() == '\n' || first.back() == ' ')) first.pop_back();
  return first;
}

// Writes exactly one error, from the first branch that fits. The particular causes (another
// format, a web page, a server's reply) stand before the general ones, which would fit many of the
// same files and say less.
void ExplainMissing(Run& run, int which, const SetLines& set) {
  const char* line = which == 1 ? set.line1 : set.line2;
  std::int64_t at = which == 1 ? set.line1_at : set.line2_at;
  bool read = which == 1 ? set.read1 : set.read2;
  std::string name(without_line_end(set.name));
  const char* first = FirstVisible(set.name);
  std::string where = " of " + Quoted(name);
  // A server's reply in place of elements ("No GP data found"): its first line is no name, or
  // a long one that no element line follows.
  const bool reply = set.name_at == 1 && which == 1 && FirstVisible(line)[0] != '1' &&
                     (!set.read2 || FirstVisible(set.line2)[0] != '1') &&
                     (!read || (set.name_cut && !IsBlank(line)));
  // An OMM download, which --select reads as it is: told as --select tells it.
  const char* omm = set.name_at == 1 && which == 1 && run.check->omm_form != nullptr
                        ? run.check->omm_form(Opening(set),
                                              !read          ? ""
                                              : set.name_cut ? set.line2
                                                             : line,
                                              set.name_cut || !set.read2 ? "" : set.line2)
                        : nullptr;
  // The form was judged from the file's opening lines. After a cut name line, line1 is still the
  // first line's rest, so the second line is in line2 and no third is at hand.
  if (omm != nullptr) {
    Error(run, 1,
          std::string("not an element file: it is ") + omm +
              ": velkran4 --select reads it and writes the element file");
  } else if (*first == '<' || *FirstVisible(line) == '<') {
    // A page's first line could also pass for a server's reply, so markup is looked for before
    // that.
    Error(run, set.name_at,
          "not an element file: it looks like an HTML page (a failed download?): fetch it again");
  } else if (first[0] == '1' && first[1] == ' ' && (set.name_cut || *FirstVisible(line) == '2')) {
    Error(run, set.name_at,
          "a file of two-line sets without name lines: download the 3LE form, with names");
  } else if (reply) {
    Error(run, 1,
          "not an element file: it begins " + Quoted(Opening(set), 40) +
              ": a server's reply? keep the last good download");
  } else if (set.name_cut && which == 1) {
    // Tells a long name from a short one padded with blanks: "NOAA 19" filled out to 24 columns is
    // cut at 12 too, but its bare form has only 7 characters.
    std::string_view bare = trimmed_right(name);
    std::string text = "the name line has 12 or more characters: " + Quoted(name) +
                       " is the name, the rest line 1";
    if (bare.size() < name.size()) text += "; padded: use velkran4 --select";
    Error(run, set.name_at, text);
  } else if (!read) {
    // Comes before the two tests below because the buffer may still hold an earlier set's text
    // when no line was read.
    Error(run, at, "the file ends before line " + std::to_string(which) + where);
  } else if (IsBlank(line)) {
    Error(run, at,
          "a blank line where line " + std::to_string(which) + where +
              " belongs: remove blank lines between sets, or use velkran4 --select");
  } else if (IsBlank(set.name)) {
    Error(run, set.name_at,
          "a blank line where a name line belongs: remove blank lines between sets, or use "
          "velkran4 --select");
  } else {
    Error(run, at,
          "line " + std::to_string(which) + where + " must begin with " + std::to_string(which) +
              ": it reads " + Quoted(without_line_end(line)));
  }
}

void ExplainCutShort(Run& run, int which, int filled, const SetLines& set) {
  static const char* const kLine1[] = {"catalogue number", "epoch year", "epoch day", "decay rate"};
  static const char* const kLine2[] = {"inclination",         "right ascension", "eccentricity",
                                       "argument of perigee", "mean anomaly",    "mean motion",
                                       "revolution number"};
  bool read = which == 1 ? set.read1 : set.read2;
  std::int64_t at = which == 1 ? set.line1_at : set.line2_at;
  std::string name = Quoted(without_line_end(set.name));
  // Must return before the tables are used: the caller also comes here for an unread line, whose
  // old text may have converted more fields than the tables name.
  if (!read) {
    Error(run, at, "the file ends before line " + std::to_string(which) + " of " + name);
    return;
  }
  const char* field = which == 1 ? kLine1[filled] : kLine2[filled];
  Error(run, at,
        "line " + std::to_string(which) + " of " + name + " is cut short: its " + field +
            " is missing or no number, and a configured satellite's record needs it");
}

namespace {

// The age of a matched set, folded into one line for the file unless the check is verbose; an
// epoch that is in the future, or no day of its year, is a warning of its own.
void CheckEpoch(Run& run, const SetLines& set, const std::string& name) {
  // The epoch is taken from run.work, so this set must have been decoded there already.
  Check& check = *run.check;
  const WorkingFields& w = run.work;
  // The span from this 1 January to the next gives 365 or 366 days, leap years included.
  const long year = EpochYearOf(static_cast<int>(w.EpochYear % 100));
  const auto days_in_year =
      static_cast<double>(DaysFromCivil(year + 1, 1, 1) - DaysFromCivil(year, 1, 1));
  // A field that reads as a number far from any day of a year ("264.51e+78") is written as it
  // reads; it has no date to age.
  if (!(w.EpochDay >= 1 && w.EpochDay < days_in_year + 1)) {
    // The test above is written as a negation so that a NaN, which fails both comparisons, ends up
    // here too. The last day runs to its end: 365.99 passes in a common year, 366.0 does not.
    char day[64];
    (void)std::snprintf(day, sizeof day, "%.8g", w.EpochDay);
    Warning(run, set.line1_at,
            Quoted(name) + ": the epoch day reads as " + day + ", which is no day of " +
                std::to_string(year) + ": a damaged line",
            21);
    return;
  }
  // Day 1.0 is the start of 1 January, hence the 1 taken off: day 32.5 is 31.5 days later, noon on
  // 1 February.
  double epoch = static_cast<double>(DaysFromCivil(year, 1, 1)) + w.EpochDay - 1;
  // check.today is in seconds; divided by 86400 it is on the same day count as the epoch.
  double age = static_cast<double>(check.today) / 86400.0 - epoch;
  std::string date = CivilFromDays(static_cast<long>(epoch));
  char text[160];
  // An epoch up to one day ahead is let through and counted below with a small negative age.
  if (age < -1) {
    (void)std::snprintf(text, sizeof text, "epoch %s, %.1f days after today", date.c_str(), -age);
    Warning(run, set.line1_at, Quoted(name) + ": " + text + ": in the future (a year misread?)",
            19);
    return;
  }
  // Each set gets its own line here and returns before the counting, so check.epochs stays 0 and
  // CheckMatching writes no summary.
  if (check.verbose) {
    (void)std::snprintf(text, sizeof text, "epoch %s, %.1f days before today", date.c_str(), age);
    Note(run, age > 14 ? Severity::warning : Severity::note, check.elements, set.line1_at,
         Quoted(name) + ": " + text + (age > 14 ? ": older than 14 days" : ""), 19);
    return;
  }
  // Counted first, so that a count of 1 marks the first set, whose epoch starts both oldest and
  // newest whatever they held.
  ++check.epochs;
  if (age > 14) ++check.stale;
  if (check.epochs == 1 || epoch < check.oldest) check.oldest = epoch;
  if (check.epochs == 1 || epoch > check.newest) check.newest = epoch;
}

// A name that matches no record, told apart from one that nearly does.
void CheckName(Run& run, const SetLines& set, const std::string& name) {
  Check& check = *run.check;
  std::string bare(trimmed(name));
  // zero_line keeps the place of the first such name, while the count goes on for CheckMatching to
  // report.
  if (bare.size() > 2 && bare[0] == '0' && bare[1] == ' ') {
    // Space-Track's 3LE: said once for the file, where the last of them is counted.
    if (check.zero_names++ == 0) check.zero_line = set.name_at;
    return;
  }
  if (bare.empty()) return;
  // The end of the first word, or npos for a single word: "ISS (ZARYA)" gives 3, so a record named
  // "ISS" is found by the last test in the loop.
  std::size_t word = bare.find_first_of(" (");
  for (int y = 1; y < run.total; ++y) {
    // Without a line in velkran4.cfg there is no entry to point the user to.
    if (run.check->entry_line[y] == 0) continue;
    std::string configured(without_line_end(run.sat_rec_array[y].rec_name));
    std::string record = "record " + std::to_string(y) + " is " + Quoted(configured);
    // For each record the nearest miss is tried first: blanks at the ends, then case, then the
    // first word. The first record that fits any of them ends the search, so a set gets one
    // warning at most.
    if (bare == configured && bare.size() < name.size()) {
      Warning(run, set.name_at,
              "the name " + Quoted(name) + " has blanks or a tab at its ends; " + record +
                  ": strip them, or use velkran4 --select");
      return;
    }
    if (SameIgnoringCase(bare, configured)) {
      Warning(run, set.name_at,
              "the name " + Quoted(name) + " matches no record; " + record +
                  (bare.size() < name.size() ? ": names must match exactly, case and blanks "
                                               "included"
                                             : ": names must match exactly, case included"));
      return;
    }
    if (word != std::string::npos && bare.compare(0, word, configured) == 0) {
      Warning(run, set.name_at,
              "the name " + Quoted(name) + " matches no record; " + record +
                  ": names must match exactly: make the name line " + Quoted(configured));
      return;
    }
  }
}

// A set of a name that velkran4.ids gives numbers must be of one of them.
void CheckNumber(Run& run, const SetLines& set, const std::string& name) {
  std::string given;
  bool listed = false;
  std::uint32_t number = 0;
  // The length test must come first, as it ensures that columns 3 to 7 exist. A number that cannot
  // be read matches no entry, so a listed name still gets the warning.
  const bool numbered = std::strlen(set.line1) > 7 &&
                        CatalogueNumberOf(WithoutSpacesAround(set.line1 + 2, 5), number);
  for (const CatalogueId& id : run.ids) {
    if (id.name != name) continue;
    // A name may have several numbers, and any one of them will do; the warning lists them all
    // only when none fits.
    if (numbered && id.number == number) return;
    given += (listed ? ", " : "") + std::to_string(id.number);
    listed = true;
  }
  if (!listed) return;
  Warning(run, set.line1_at,
          Quoted(name) + " is of catalogue number " + Quoted(std::string(set.line1 + 2, 5)) +
              ", but velkran4.ids gives " + Quoted(name) + " " + given +
              ": this set may be another satellite's",
          3);
}

}  // namespace

// Pass `matched` as true only once run.work holds this set's decoded fields, or CheckEpoch would
// age another set. ConvertElements decodes just before that call.
void CheckSet(Run& run, const SetLines& set, bool matched) {
  NoteCheckDigit(run, set.line1, set.line1_at);
  NoteCheckDigit(run, set.line2, set.line2_at);
  // The numbers are compared as text, column by column, and only where both lines reach past them.
  if (std::strncmp(set.line1 + 2, set.line2 + 2, 5) != 0 && std::strlen(set.line1) > 7 &&
      std::strlen(set.line2) > 7) {
    Warning(run, set.line2_at,
            "line 2 is of catalogue number " + Quoted(std::string(set.line2 + 2, 5)) +
                " and line 1 of " + Quoted(std::string(set.line1 + 2, 5)) + ": the file is damaged",
            3);
  }
  std::string name(without_line_end(set.name));
  if (matched) {
    CheckEpoch(run, set, name);
    CheckNumber(run, set, name);
    if (IsSgp4Xp(set.line1)) {
      Warning(run, set.line1_at,
              Quoted(name) +
                  ": an SGP4-XP set (ephemeris type 4), which SGP4 misreads: the run would "
                  "write it, --select drops it",
              63);
    }
  } else {
    CheckName(run, set, name);
  }
}

void CheckMatching(Run& run, int sets) {
  Check& check = *run.check;
  check.sets = sets;
  // Returns at once, so that an empty file gives one error and not also a warning for each
  // configured record.
  if (sets == 0) {
    Error(run, 0, "not an element file: it holds no set (empty, or blank lines only)");
    return;
  }
  if (check.zero_names > 0) {
    Warning(run, check.zero_line,
            std::to_string(check.zero_names) +
                " name lines begin with \"0 \" (Space-Track's 3LE), which no name of "
                "velkran4.cfg does: velkran4 --select removes it");
  }
  if (check.epochs > 0) {
    const double today = static_cast<double>(check.today) / 86400.0;
    char text[160];
    // The newest epoch has the smallest age, so it comes first in the range: epochs 10 and 2 days
    // old read "2.0 to 10.0 days before today".
    if (check.epochs == 1) {
      (void)std::snprintf(text, sizeof text, "the epoch of its one set: %s, %.1f days before today",
                          CivilFromDays(static_cast<long>(check.oldest)).c_str(),
                          today - check.oldest);
    } else {
      (void)std::snprintf(text, sizeof text,
                          "epochs of %d sets from %s to %s, %.1f to %.1f days before today",
                          check.epochs, CivilFromDays(static_cast<long>(check.oldest)).c_str(),
                          CivilFromDays(static_cast<long>(check.newest)).c_str(),
                          today - check.newest, today - check.oldest);
    }
    std::string line = text;
    if (check.stale > 0) line += ", " + std::to_string(check.stale) + " older than 14 days";
    // One stale set is enough to raise the whole summary from a note to a warning.
    Note(run, check.stale > 0 ? Severity::warning : Severity::note, check.elements, 0, line);
  }
  if (check.records == 0) {
    Warning(run, 0, "no set names a configured satellite: the run would write no record");
  }
  // These findings point to the entry's line in velkran4.cfg, since the element file has no line
  // to show for a set it lacks.
  for (int y = 1; y < run.total; ++y) {
    if (check.entry_line[y] == 0 || check.matched[y]) continue;
    std::string name(without_line_end(run.sat_rec_array[y].rec_name));
    Note(run, Severity::warning, check.cfg, check.entry_line[y],
         "record " + std::to_string(y) + " (" + Quoted(name) + ") gets no record: no set in " +
             EscapedPath(check.elements) + " is named " + Quoted(name));
  }
}
