// The run: from the command line to the completion messages.
#pragma once

#include "station/records.h"

// Converts the element file named by argv[1] with velkran4.cfg into keps.dat, atts.dat and
// rxtx.dat in the current directory. Returns the exit status: 0, or 1 for a file, the command
// line or the configuration, or 255 for a malformed element set; on failure the old data
// files stand.
int ConvertRun(Run& run, int argc, const char* const* argv);
