// Whether the run would convert a set's two lines as they stand: --select writes no set that
// the run would refuse, and says why it dropped one.
#pragma once

#include <string>

// Why the run could not convert these two lines as they stand ("line 1's check digit is 3,
// its digits give 7"), or an empty text.
std::string WhyNotConverting(const std::string& line1, const std::string& line2);
