// A dry run: velkran4 --check reads velkran4.cfg and the element file with the run's own loader
// and converter, writes no file, and reports what the run would do and why, one finding a line
// in the form compilers use, "FILE:LINE:COLUMN: warning: text", in line order.
#pragma once

#include "station/findings.h"

// The run as a dry run over `elements`; returns 0 if it would succeed with nothing to warn of,
// 2 if it would succeed with warnings, 1 if it would fail or leave the station without
// records (an element file without sets, or no record where keps.dat holds some now), or
// write them from a velkran4.cfg whose records are out of step.
// `verbose`: each set's epoch on a line of its own, not one line for all.
int CheckRun(Run& run, const char* elements, bool verbose = false);
