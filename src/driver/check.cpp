#include "driver/check.h"

#include <cstdio>
#include <exception>

#include "config/config.h"
#include "datafiles/datafiles.h"
#include "driver/run.h"
#include "elements/elements.h"

namespace {

// The message the run would end with, without the line ends around it.
std::string MessageText(const std::string& message) {
  std::size_t first = message.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  std::size_t last = message.find_last_not_of('\n');
  return message.substr(first, last - first + 1);
}

// A data file spelt otherwise by a DOS station would be the one replaced.
void CheckDataFileNames(Run& run) {
  for (const char* name : {"keps.dat", "atts.dat", "rxtx.dat"}) {
    int spellings = 0;
    std::string found = platform::find_name(*run.io, AT_FDCWD, name, spellings);
    if (spellings > 1) {
      Note(run, Severity::warning, found, 0,
           std::to_string(spellings) + " files are named " + name +
               " without regard to case: this one, the first in byte order, would be replaced");
    } else if (!found.empty() && found != name) {
      Note(run, Severity::note, found, 0, "would be replaced, and keep its spelling");
    }
  }
}

}  // namespace

// As the console shows a file's bytes on a terminal, whatever the output is here: a dry run's
// findings are read by people and by scripts, and must never carry a control sequence. A line
// end or a quote mark inside a field would break the one-finding-a-line form.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '"') {
      out += "\\\"";
    } else if (ch == '\n') {
      out += "\\x0a";
    } else {
      out += platform::shown({&ch, 1});
    }
  }
  return out;
}

std::string Quoted(std::string_view text) { return '"' + Escaped(text) + '"'; }

void Note(Run& run, Severity severity, std::string_view file, int line, std::string_view text) {
  if (run.check == nullptr) return;
  static const char* const kKinds[] = {"note", "warning", "error"};
  std::string out = Escaped(file);
  if (line > 0) {
    out += ':';
    out += std::to_string(line);
  }
  out += ": ";
  out += kKinds[static_cast<int>(severity)];
  out += ": ";
  out += text;
  out += '\n';
  platform::print(run.console, out);
  if (severity == Severity::warning) ++run.check->warnings;
  if (severity == Severity::error) ++run.check->errors;
}

void NoteRecord(Run& run, int index) {
  Check& check = *run.check;
  check.matched[index] = true;
  ++check.records;
  std::string name = run.work.SatName;
  if (!name.empty() && name.back() == '\n') name.pop_back();
  if (!check.written.empty()) check.written += ", ";
  check.written += std::to_string(index) + " " + Quoted(name);
}

int CheckRun(Run& run, const char* elements) {
  Check check;
  check.elements = elements;
  check.today = run.io->now();
  run.check = &check;
  int status = 0;
  try {
    OpenInputs(run, elements);
    CheckDataFileNames(run);
    CheckDataFiles(run);
    LoadSatTable(run);
    ConvertElements(run);
    std::string done =
        check.records == 0
            ? "velkran4: the run would succeed and write no record\n"
            : "velkran4: the run would succeed and write " + std::to_string(check.records) +
                  (check.records == 1 ? " record: " : " records: ") + check.written + "\n";
    platform::print(run.console, done);
    status = check.warnings > 0 ? 2 : 0;
  } catch (const RunEnd& end) {
    platform::print(run.console, "velkran4: the run would end with " +
                                     Quoted(MessageText(end.message)) + " and status " +
                                     std::to_string(end.status) + "\n");
    status = 1;
  } catch (const std::exception& e) {
    platform::print(run.console, std::string("velkran4: ") + e.what() + "\n");
    status = 1;
  }
  (void)std::fflush(run.console.out);
  run.check = nullptr;
  return status;
}
