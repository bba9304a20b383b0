// The command line: which command a run is, and the run of that command.
#pragma once

#include "station/records.h"

// Runs the command that argv names: the conversion of the element file argv[1], or, as the
// first argument, --help, --version, --check [--verbose] ELEMENTS or --select DOWNLOAD....
// Returns the exit status.
int Main(Run& run, int argc, const char* const* argv);
// Main over the command line as the system hands it to `main`, taken in UTF-8: a station
// folder under a user's profile may have any name.
int MainOfCommandLine(Run& run, int argc, char** argv);
