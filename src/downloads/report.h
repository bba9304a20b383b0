// What --select says at its end, and the element file it writes: which set each configured
// name got and how, and why a name got none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "downloads/wanted.h"

// Says which names got no set; writes the element file to `out` if any got one. Returns the
// status: 0, or 1 when nothing could be written.
int FinishSelection(Run& run, const Selection& selection, std::FILE* out);

namespace download {

// "25544, 25545 and 25546"
std::string Numbers(const std::vector<std::uint32_t>& numbers);
// Where a set was found: "OSCAR 7 (AO-7)" in gp.csv
std::string Source(const Found& f);

}  // namespace download
