// The inputs of a run and of a dry run, opened alike: velkran4.cfg found as a station folder
// spells it, the element file as given, and the lock on the folder with what an interrupted
// commit left made whole.
#pragma once

#include "station/records.h"

// Opens the element file and velkran4.cfg, as found in the current folder, and takes the lock.
void OpenInputs(Run& run, const char* elements);
// Opens velkran4.cfg alone, found as a run finds it.
void OpenConfig(Run& run);
