#include "station/findings.h"

#include "platform/console.h"
#include "platform/dos_text.h"
#include "station/element_lines.h"

namespace {

// As the console shows a file's bytes on a terminal, whatever the output is here: a dry run's
// findings are read by people and by scripts, and must never carry a control sequence. A line
// end or a quote mark inside a field would break the one-finding-a-line form.
std::string EscapedBy(std::string_view text, std::string (*shown)(std::string_view)) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '"') {
      out += "\\\"";
    } else if (ch == '\n') {
      out += "\\x0a";
    } else {
      out += shown({&ch, 1});
    }
  }
  return out;
}

}  // namespace

std::string Escaped(std::string_view text) { return EscapedBy(text, platform::shown); }

std::string EscapedPath(std::string_view path) { return EscapedBy(path, platform::shown_path); }

std::string Quoted(std::string_view text, std::size_t most) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string piece = Escaped(text.substr(i, 1));
    if (out.size() - 1 + piece.size() > most) return out + "\"...";
    out += piece;
  }
  return out + '"';
}

void Note(Run& run, Severity severity, std::string_view file, std::int64_t line,
          std::string_view text, int column) {
  if (run.check == nullptr) return;
  run.check->findings.push_back(
      Finding{severity, std::string(file), line, column, std::string(text)});
  if (severity == Severity::warning) ++run.check->warnings;
  if (severity == Severity::error) ++run.check->errors;
}

void NoteRecord(Run& run, int index) {
  Check& check = *run.check;
  check.matched[index] = true;
  ++check.records;
  const int year = EpochYearOf(static_cast<int>(run.work.EpochYear % 100));
  check.epoch[index] = year * 1000.0 + run.work.EpochDay;
  std::string name(platform::without_line_end(run.work.SatName));
  if (!check.written.empty()) check.written += ", ";
  check.written += std::to_string(index) + " " + Quoted(name);
}
