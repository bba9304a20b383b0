// velkran4 --select: of the element sets that downloads hold, in any of their forms, the
// newest for each satellite that velkran4.cfg names, as the element file that a run reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "station/records.h"

// A configured name and the newest set found for it so far.
struct Wanted {
  std::string name;          // as velkran4.cfg gives it, which is what the run matches
  std::string line1, line2;  // empty while none has been found
  std::uint32_t year = 0;    // the set's epoch, 1957 to 2056
  double day = 0;
  std::size_t order = 0;          // when its name first came with a set, over all downloads
  std::vector<std::string> near;  // download names that nearly match it, the first few
};

struct Selection {
  std::vector<Wanted> wanted;  // in the order of their records
  std::unordered_map<std::string, std::size_t> exact;
  std::unordered_map<std::string, std::size_t> folded;  // in lower case, for near misses
  std::size_t found = 0;                                // names that got a set
};

// The names the run would search for, from the loaded table; says which it never can.
void StartSelection(Run& run, Selection& selection);
// Reads one download ("-": standard input) into the selection, and says on the console what
// it held.
void SelectFrom(Run& run, Selection& selection, const char* path);
// Says which names got no set; writes the element file to `out` if any got one. Returns the
// status: 0, or 1 when nothing could be written.
int FinishSelection(Run& run, const Selection& selection, std::FILE* out);

// Why the run could not convert these two lines as they stand ("line 1's check digit is 3,
// its digits give 7"), or an empty text.
std::string WhyNotConverting(const std::string& line1, const std::string& line2);
