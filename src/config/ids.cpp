/*
 * Turns the lines of velkran4.ids into number and name pairs in run.ids, and compares those names
 * with the loaded satellite table. LoadIds finds and reads the file, ReadIdLine judges one line
 * without touching the run, and Report sends errors to the findings or the console.
 * NoteUnconfiguredIds needs run.ids, run.total and sat_rec_array filled first, so it comes after
 * both loaders.
 */
#include "config/ids.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "station/findings.h"

namespace {

// Room for 510 characters, the line end and the closing null.
constexpr std::size_t kLine = 512;

// A name list's international designator: the launch's year and number, then its piece.
bool IsDesignator(std::string_view word) {
  // Five digits and one to three capitals: "74089B" passes, "7530" is too short.
  if (word.size() < 6 || word.size() > 8) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (i < 5 ? (c < '0' || c > '9') : (c < 'A' || c > 'Z')) return false;
  }
  return true;
}

// A line of 0 stands for the file as a whole, and the console form then leaves the number out.
void Report(Run& run, std::int64_t line, const std::string& text) {
  if (run.check) {
    Note(run, Severity::error, run.ids_file, line, text);
    return;
  }
  std::string where = Escaped(run.ids_file);
  if (line > 0) where += ':' + std::to_string(line);
  platform::print(run.console, where + ": error: " + text + "\n");
}

}  // namespace

// `id.number` may already be changed when a reason is returned, so `id` counts only when `entry`
// is true.
std::string_view ReadIdLine(std::string_view line, CatalogueId& id, bool& entry) {
  entry = false;
  line = platform::trimmed(line.substr(0, line.find('#')));
  if (line.empty() || line.front() == ';') return {};
  std::size_t end = line.find_first_of(" \t");
  std::string_view number = line.substr(0, end);
  if (!CatalogueNumberOf(number, id.number)) {
    // The first non-digit tells the cases apart: none in "9999999999" means out of range, one at 4
    // in "7530AO-07" means a missing blank, one at 0 means no number.
    const std::size_t digits = number.find_first_not_of("0123456789");
    if (digits == std::string_view::npos) {
      return "the catalogue number is out of range: it must be 1 to 999999999";
    }
    if (digits > 0) return "no blank or tab between the catalogue number and the name";
    return "no catalogue number at its start (digits, or a capital letter and 4 digits)";
  }
  if (id.number == 0) return "the catalogue number is out of range: it must be 1 to 999999999";
  if (end == std::string_view::npos) return "no name after the catalogue number";
  std::string_view name = platform::trimmed(line.substr(end));
  std::size_t word = name.find_first_of(" \t");
  // The designator is dropped only when a word follows it: "07530 74089B" alone keeps "74089B" as
  // the name.
  if (word != std::string_view::npos && IsDesignator(name.substr(0, word))) {
    name = platform::trimmed(name.substr(word));
  }
  id.name = std::string(name);
  entry = true;
  return {};
}

bool LoadIds(Run& run) {
  int spellings = 0;
  run.ids_file = platform::find_name(*run.io, AT_FDCWD, "velkran4.ids", spellings);
  // The file is optional, so its absence is success with no entries.
  if (run.ids_file.empty()) return true;
  platform::dos_reader in;
  if (!platform::open_text(in, run.ids_file.c_str(), *run.io)) {
    Report(run, 0, std::string("cannot be read: ") + std::strerror(errno));
    return false;
  }
  // A Windows editor's byte-order mark: a UTF-8 one is passed over, as in velkran4.cfg.
  const platform::byte_order_mark mark = in.take_mark();
  if (mark == platform::byte_order_mark::utf8 && run.check) {
    Note(run, Severity::note, run.ids_file, 1,
         std::string(platform::mark_name(mark)) + ": the mark is no part of the first line");
  } else if (mark != platform::byte_order_mark::none && mark != platform::byte_order_mark::utf8) {
    Report(run, 0,
           std::string(platform::mark_name(mark)) +
               ": no line of it can be read; save it as ANSI or UTF-8");
    return false;
  }
  bool good = true;
  char text[kLine];
  for (;;) {
    std::size_t n = in.read_line(text, sizeof text);
    if (n == 0) break;
    const std::int64_t at = in.line();
    std::string_view line(text, std::strlen(text));
    bool ended = !line.empty() && line.back() == '\n';
    if (ended) line.remove_suffix(1);
    // A full buffer without a line end is an overlong line; its remaining pieces are read away so
    // that none is taken for an entry. A short last line without a line end is still accepted.
    if (!ended && in.cut() && n == sizeof text - 1) {
      while (in.cut() && in.read_line(text, sizeof text) == sizeof text - 1) {
      }
      Report(run, at, "the line is longer than " + std::to_string(kLine - 2) + " characters");
      good = false;
      continue;
    }
    CatalogueId id{0, {}, at};
    bool entry = false;
    std::string_view why = ReadIdLine(line, id, entry);
    if (!why.empty()) {
      Report(run, at, std::string(why));
      // Reading goes on after a bad line, so one run reports them all.
      good = false;
    } else if (entry) {
      run.ids.push_back(std::move(id));
    }
  }
  // A failed read can also end the loop, so it is told from the end of the file here.
  if (in.failed()) {
    Report(run, 0, std::string("cannot be read: ") + std::strerror(errno));
    return false;
  }
  return good;
}

void NoteUnconfiguredIds(Run& run) {
  for (const CatalogueId& id : run.ids) {
    // LoadSatTable stores rec_name with a line end, so the name needs one to compare equal.
    std::string line = id.name + "\n";
    bool configured = false;
    for (int y = 1; y < run.total && !configured; ++y) {
      configured = line == run.sat_rec_array[y].rec_name;
    }
    if (!configured) {
      Note(run, Severity::note, run.ids_file, id.line,
           std::to_string(id.number) + " is given to " + Quoted(id.name) +
               ", which velkran4.cfg does not configure: the entry is not used");
    }
  }
}
