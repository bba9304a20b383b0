/*
 * Performs the conversion as a dry run and says how it would end. CheckRun hangs a Check on
 * run.check, and the steps it then calls report through it. CompareWithInPlace needs both the
 * keps.dat records read early and the results of ConvertElements, so it comes last. Findings are
 * held back until PrintFindings has sorted them, and the closing line follows them even when a
 * step ended the work early.
 */
#include "driver/check.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "config/config.h"
#include "config/ids.h"
#include "datafiles/datafiles.h"
#include "downloads/download.h"
#include "driver/inputs.h"
#include "elements/elements.h"

namespace {

// The message the run would end with, without the line ends around it.
std::string MessageText(const std::string& message) {
  // "Cannot open input file\n" gives first 0 and last 21, so 22 characters are kept. A message of
  // nothing but line ends comes back empty.
  std::size_t first = message.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  std::size_t last = message.find_last_not_of('\n');
  return message.substr(first, last - first + 1);
}

// An element file that is an OMM download, as --select tells one.
const char* OmmForm(std::string_view first, std::string_view second, std::string_view third) {
  const download::Form form = download::FormOf(first, second, third);
  const bool omm = form == download::Form::csv || form == download::Form::json ||
                   form == download::Form::xml || form == download::Form::kvn;
  // Null stands for each form that is not one of these four.
  return omm ? download::FormName(form) : nullptr;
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
      // Reached by a lone KEPS.DAT, say; a lone keps.dat gets no finding.
      Note(run, Severity::note, found, 0, "would be replaced, and keep its spelling");
    }
  }
}

// In line order, file by file in the order the files were first reported on.
void PrintFindings(Run& run) {
  // Indexed by the value of Severity, so the order here must follow that enumeration.
  static const char* const kKinds[] = {"note", "warning", "error"};
  std::vector<Finding>& all = run.check->findings;
  std::vector<std::string> files;
  // A file not yet listed gets files.size(), which is how the loop below recognises a new one.
  auto rank = [&files](const std::string& file) {
    return static_cast<std::size_t>(std::find(files.begin(), files.end(), file) - files.begin());
  };
  for (const Finding& f : all) {
    if (rank(f.file) == files.size()) files.push_back(f.file);
  }
  std::stable_sort(all.begin(), all.end(), [&rank](const Finding& a, const Finding& b) {
    std::size_t ra = rank(a.file);
    std::size_t rb = rank(b.file);
    if (ra != rb) return ra < rb;
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  std::string out;
  for (const Finding& f : all) {
    out += EscapedPath(f.file);
    if (f.line > 0) out += ':' + std::to_string(f.line);
    if (f.line > 0 && f.column > 0) out += ':' + std::to_string(f.column);
    out += ": ";
    out += kKinds[static_cast<int>(f.severity)];
    out += ": " + f.text + '\n';
  }
  platform::print(run.console, out);
}

// What the run would leave in keps.dat, against what keps.dat holds now.
void CompareWithInPlace(Run& run) {
  Check& check = *run.check;
  if (check.records == 0 && !check.keps.records.empty()) {
    // One finding covers the whole file here, instead of one for each record dropped.
    Note(run, Severity::warning, check.keps.file, 0,
         "holds " + std::to_string(check.keps.records.size()) +
             " records now, and the run would write none in their place");
    return;
  }
  // The run replaces keps.dat whole: every record it would not write again is dropped.
  for (const KepsInPlace::Record& h : check.keps.records) {
    // The range test must stay first: h.record comes from keps.dat and indexes entry_line here and
    // matched and epoch below.
    const bool searched = h.record >= 1 && h.record < run.total && check.entry_line[h.record] != 0;
    std::string name = Quoted(h.name);
    if (!searched || !check.matched[h.record]) {
      Note(run, Severity::warning, check.keps.file, h.line,
           "record " + std::to_string(h.record) + " (" + name + ") is here now, and the run " +
               "would drop it: " +
               (searched ? "no set in the element file gets it (--select keeps it)"
                         : "velkran4.cfg has no record " + std::to_string(h.record) +
                               " that the run searches"));
    } else if (check.epoch[h.record] < h.epoch) {
      // Equal epochs pass without a finding; only a strictly older set is reported.
      Note(run, Severity::warning, check.keps.file, h.line,
           "record " + std::to_string(h.record) + " (" + name + ") here now is newer than " +
               "the set the run would write: a stale download? (--select keeps the newer set)");
    }
  }
}

}  // namespace

int CheckRun(Run& run, const char* elements, bool verbose) {
  Check check;
  check.elements = elements;
  check.today = run.io->now();
  check.verbose = verbose;
  check.omm_form = OmmForm;
  // Set before OpenInputs, which looks at run.check to choose between noting an interrupted run's
  // files and ending on them.
  run.check = &check;
  int status = 0;
  std::string done;
  try {
    OpenInputs(run, elements);
    CheckDataFileNames(run);
    CheckDataFiles(run);
    ReadKepsInPlace(run, run.check->keps);
    LoadSatTable(run);
    LoadIds(run);
    NoteUnconfiguredIds(run);
    ConvertElements(run);
    CompareWithInPlace(run);
    const std::size_t held = check.keps.records.size();
    if (check.sets == 0) {
      done =
          "velkran4: the element file holds no set: the run would leave data files without "
          "records\n";
      status = 1;
    } else if (check.records == 0 && held > 0) {
      // Fails although the run itself would succeed: with 5 records held and none to write the
      // status is 1, with none held it is 0 or 2.
      done = "velkran4: the run would write no record, and " + EscapedPath(check.keps.file) +
             " holds " + std::to_string(held) +
             " now: it would leave the station without elements\n";
      status = 1;
    } else if (check.records == 0) {
      done = "velkran4: the run would succeed and write no record\n";
      status = check.warnings > 0 ? 2 : 0;
    } else {
      done = "velkran4: the run would succeed and write " + std::to_string(check.records) +
             (check.records == 1 ? " record: " : " records: ") + check.written + "\n";
      status = check.warnings > 0 ? 2 : 0;
    }
    // velkran4.ids is --select's: the run would succeed, but --select would not.
    if (status == 0 && check.errors > 0) status = 2;
    // The run would write records from shifted lines, and --select would write nothing.
    if (check.out_of_step) status = 1;
  } catch (const RunEnd& end) {
    done = "velkran4: the run would end with " + Quoted(MessageText(end.message), 60) +
           " and status " + std::to_string(end.status) + "\n";
    // The status the run would have had, such as 255, appears only in the text; a dry run that
    // would fail returns 1.
    status = 1;
  } catch (const std::exception& e) {
    done = std::string("velkran4: ") + e.what() + "\n";
    status = 1;
  }
  PrintFindings(run);
  platform::print(run.console, done);
  platform::flush(run.console);
  // check is a local of this function, so the pointer must not outlive it.
  run.check = nullptr;
  return status;
}
