// velkran4 --select DOWNLOAD...: the element file for the satellites that velkran4.cfg names,
// from downloads in any form, written to standard output for a run to read; and velkran4 --ids,
// which proposes the catalogue numbers by which --select finds them.
#pragma once

#include <cstdio>

#include "station/records.h"

// Reads velkran4.cfg as a run does (it writes no file and takes no lock), then each of the
// `count` downloads in turn; writes the element file to `out` and says what it did on the
// console. Returns 0 when a configured satellite got a set, 1 when none did.
int SelectRun(Run& run, std::FILE* out, int count, const char* const* downloads);

// velkran4 --ids DOWNLOAD...: the entries of velkran4.ids that the station lacks, proposed on
// `out` from the downloads and keps.dat, each with why. It writes no file, and refuses an `out`
// that is velkran4.ids emptied by the shell. Returns 0 when it proposed an entry, 1 otherwise.
int IdsRun(Run& run, std::FILE* out, int count, const char* const* downloads);
