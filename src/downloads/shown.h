// How --select and --ids show what a download holds on the console: its bytes never drive a
// terminal, and a name of a download is shown as a few words at most.
#pragma once

#include <string>
#include <string_view>

#include "station/records.h"

namespace download {

// A line on the console, after "velkran4: ".
void Say(Run& run, const std::string& text);
// A download's bytes as the summary shows them: no control byte reaches a terminal, and no line
// end starts a line of the download's own making; a name in UTF-8 is shown as its characters.
std::string Safe(std::string_view text);
// The same in quote marks.
std::string Shown(std::string_view text);
// A download's name as the summary keeps it to show: a name is a few words, and a value of a
// download may be 64 KiB long, of which memory keeps only the first few words for each
// configured satellite.
std::string Clipped(std::string_view name);

}  // namespace download
