// What a dry run says of the element file, set by set: why a set would end the run, and what
// would keep a configured satellite from getting its record.
#pragma once

#include <cstddef>

#include "station/records.h"

// One set as read: its three lines and the file's lines they begin on.
struct SetLines {
  const char* name;
  const char* line1;
  const char* line2;
  std::int64_t name_at, line1_at, line2_at;
  bool name_cut;  // the name line was longer than the name buffer: the rest became line 1
  bool read1, read2;
};

// Line `which` does not begin with its digit: says why, in plain words.
void ExplainMissing(Run& run, int which, const SetLines& set);
// A matched set whose line `which` converted only `filled` fields.
void ExplainCutShort(Run& run, int which, int filled, const SetLines& set);
// Every set: check digits, catalogue numbers, names that nearly match; a matched set's age.
void CheckSet(Run& run, const SetLines& set, bool matched);
// After the last set: the configured records that would get no record.
void CheckMatching(Run& run, int sets);
