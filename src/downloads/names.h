// How the downloads' names are set against the station's: catalogues call "AO-07" "OSCAR 7
// (AO-7)", and "ISS" "ISS (ZARYA)". A name is folded (capitals, letters and digits only, no
// leading zeros in a run of digits: "AO-07", "ao 7" and "(AO-7)" all give "AO7") and taken in
// its parts: the whole name, the text before its first " (", the text in each pair of
// parentheses, and each side of " & ". A part cut short with "*" is no part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace download {

// `name` folded, into `out`.
void Fold(std::string_view name, std::string& out);
std::string Folded(std::string_view name);
// The first characters of `name` folded, at most two, into `out`; how many.
std::size_t FoldedStart(std::string_view name, char (&out)[2]);

// The parts of `name`, as they stand in it (not folded), the whole name first, each once.
void PartsOf(std::string_view name, std::vector<std::string_view>& parts);
// Whether `name` has parts other than itself: parentheses, or " & ".
bool HasParts(std::string_view name);
// `text` as a part: its blanks at its ends gone; empty where it is none (cut short with "*").
std::string_view AsPart(std::string_view text);

}  // namespace download
