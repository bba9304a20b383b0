// What a dry run finds, and how a stage reports it: velkran4 --check has the stages read both
// files as a run does, and each says what it sees through Note, in the form compilers use,
// "FILE:LINE:COLUMN: warning: text". A normal run has no Check, and Note does nothing.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "station/records.h"

enum class Severity { note, warning, error };

// One finding: `line` 0 stands for the whole file, `column` 0 for the whole line.
struct Finding {
  Severity severity;
  std::string file;
  std::int64_t line;
  int column;
  std::string text;
};

// keps.dat as it stands: for a dry run, its records' numbers, names and epochs, to set against
// what the run would write in their place; for --ids, their orbits, by which a download's
// object may be known for a configured satellite.
struct KepsInPlace {
  struct Record {
    int record;
    std::string name;
    double epoch;
    std::int64_t line;
    bool has_orbit;  // the three below were read
    double inclination, eccentricity, motion;
    std::string elements;  // lines 5 to 14 (the set's elements) as they stand, each + "\n"
  };
  std::string file;  // its name, as found; empty where there is none
  std::vector<Record> records;
};

// What the stages keep of a dry run, and its findings until they are printed, in line order.
struct Check {
  std::string elements;              // the element file, as given
  std::string cfg = "velkran4.cfg";  // as found
  std::time_t today = 0;             // for the age of each epoch
  bool verbose = false;              // every epoch on a line of its own
  int warnings = 0;
  int errors = 0;
  bool out_of_step = false;         // velkran4.cfg's records, from one of them on
  int records = 0;                  // that the run would write
  std::string written;              // "1 AO-07, 2 UO-11, ..."
  bool matched[kTableSize] = {};    // table entries that would get a record
  int entry_line[kTableSize] = {};  // where each entry's record begins in velkran4.cfg
  int sets = 0;                     // in the element file
  int zero_names = 0;               // name lines in Space-Track's form, "0 NAME"
  std::int64_t zero_line = 0;       // the first of them
  int epochs = 0;                   // of matched sets, folded into one line
  int stale = 0;                    // of them, older than 14 days
  double oldest = 0, newest = 0;    // days since 1970
  double epoch[kTableSize] = {};    // of the set each entry would get: year * 1000 + day
  KepsInPlace keps;                 // which the run would replace
  // The OMM form ("OMM CSV") of a file by its first three lines, as --select tells it, or null.
  const char* (*omm_form)(std::string_view, std::string_view, std::string_view) = nullptr;
  std::vector<Finding> findings;
};

// Reports one finding, when `run` is a dry run.
void Note(Run& run, Severity severity, std::string_view file, std::int64_t line,
          std::string_view text, int column = 0);

// A record the run would write, for table entry `index`.
void NoteRecord(Run& run, int index);

// A text from outside (a file's bytes, a path), as a finding shows it: controls, line ends and
// quote marks escaped.
std::string Escaped(std::string_view text);
// A file's or a folder's name so, as the system writes names (on Windows, C:\Station\keps.dat).
std::string EscapedPath(std::string_view path);

// A text from a file, quoted, so that blanks at its ends show: "AO-07   ". One longer than
// `most` characters is cut there, and "..." says so.
std::string Quoted(std::string_view text, std::size_t most = 24);
