// velkran4.ids: the catalogue numbers of the satellites that velkran4.cfg names, for the
// downloads that call them otherwise. One entry a line, a number and the name to its end:
//   7530   AO-07
//   A1234  TEVEL-9        # Alpha-5, the same as 101234
// or a name list's three columns, number, international designator and name:
//   07530 74089B   AO-07
// "#" starts a comment, and so does ";" at the start of a line.
#pragma once

#include <string_view>

#include "station/records.h"

// Reads velkran4.ids from the current folder (found as velkran4.cfg is) into run.ids, where the
// station has one. A malformed line is an error: a finding in a dry run, and otherwise
// "velkran4.ids:LINE: error: ..." on the console. False when there was an error.
bool LoadIds(Run& run);

// For a dry run: a note of each entry whose name velkran4.cfg does not configure.
void NoteUnconfiguredIds(Run& run);

// Why `line` (without its line end) is no entry, or an empty text; a comment or a blank line
// gives no entry and no error. On an entry `id` holds it, but for its line.
std::string_view ReadIdLine(std::string_view line, CatalogueId& id, bool& entry);
