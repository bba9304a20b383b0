// The run from the command line to the completion messages.
#pragma once

#include "driver/records.h"

// Converts the element file named by argv[1] with velkran4.cfg into keps.dat, atts.dat and
// rxtx.dat in the current directory. Returns the exit status: 0, or 1 for a file or the
// configuration, or 255 for a malformed element set; on failure the old data files stand.
// As the first argument, --help, --version, --check ELEMENTS and --select DOWNLOAD... are
// options.
int Main(Run& run, int argc, const char* const* argv);
// Main over the command line as the system hands it to `main`, taken in UTF-8: a station
// folder under a user's profile may have any name.
int MainOfCommandLine(Run& run, int argc, char** argv);

// Opens the element file and velkran4.cfg, as found in the current folder, and takes the lock.
void OpenInputs(Run& run, const char* elements);
// Opens velkran4.cfg alone, found as a run finds it.
void OpenConfig(Run& run);
