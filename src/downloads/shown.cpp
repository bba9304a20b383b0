// How --select and --ids show a download's bytes and names on the console.
#include "downloads/shown.h"

#include <algorithm>

namespace download {

void Say(Run& run, const std::string& text) {
  platform::print(run.console, "velkran4: " + text + "\n");
}

std::string Safe(std::string_view text) {
  std::string out;
  // Split at line ends, which are written out as four visible characters: "a\nb" is two pieces
  // joined by \x0a. After the last piece `from` is size() + 1, which ends the loop.
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t end = std::min(text.find('\n', from), text.size());
    out += platform::shown_utf8(text.substr(from, end - from));
    if (end < text.size()) out += "\\x0a";
    from = end + 1;
  }
  return out;
}

std::string Shown(std::string_view text) { return '"' + Safe(text) + '"'; }

std::string Clipped(std::string_view name) {
  constexpr std::size_t kNameShown = 80;
  // Bytes are counted, not characters: 81 come back as 80 and three dots. Matching::Near compares
  // names so clipped, so long ones alike in their first 80 bytes are noted once.
  if (name.size() <= kNameShown) return std::string(name);
  return std::string(name.substr(0, kNameShown)) + "...";
}

}  // namespace download
