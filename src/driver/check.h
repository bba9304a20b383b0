// A dry run: velkran4 --check reads velkran4.cfg and the element file with the run's own loader
// and converter, writes no file, and reports what the run would do and why, one finding a line
// in the form compilers use, "FILE:LINE: warning: text".
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "driver/records.h"

enum class Severity { note, warning, error };

struct Check {
  std::string elements;              // the element file, as given
  std::string cfg = "velkran4.cfg";  // as found
  std::time_t today = 0;             // for the age of each epoch
  int warnings = 0;
  int errors = 0;
  int records = 0;                  // that the run would write
  std::string written;              // "1 AO-07, 2 UO-11, ..."
  bool matched[kTableSize] = {};    // table entries that would get a record
  int entry_line[kTableSize] = {};  // where each entry's record begins in velkran4.cfg
};

// Reports one finding, when `run` is a dry run; `line` 0 stands for the whole file.
void Note(Run& run, Severity severity, std::string_view file, int line, std::string_view text);

// A record the run would write, for table entry `index`.
void NoteRecord(Run& run, int index);

// A text from outside (a file's bytes, a path), as a finding shows it: controls, line ends and
// quote marks escaped.
std::string Escaped(std::string_view text);

// A text from a file, quoted, so that blanks at its ends show: "AO-07   ".
std::string Quoted(std::string_view text);

// The run as a dry run over `elements`; returns 0 if it would succeed with nothing to warn of,
// 2 if it would succeed with warnings, 1 if it would fail.
int CheckRun(Run& run, const char* elements);
