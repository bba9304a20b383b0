// velkran4 --select: of the element sets that downloads hold, in any of their forms, the
// newest for each satellite that velkran4.cfg names, as the element file that a run reads.
#pragma once

#include "downloads/wanted.h"

// Reads one download ("-": standard input) into the selection, and says on the console what
// it held.
void SelectFrom(Run& run, Selection& selection, const char* path);
