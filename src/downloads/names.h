// How the downloads' names are set against the station's: catalogues call "AO-07" "OSCAR 7
// (AO-7)", and "ISS" "ISS (ZARYA)". A name is folded (capitals, letters and digits only, no
// leading zeros in a run of digits: "AO-07", "ao 7" and "(AO-7)" all give "AO7") and taken in
// its parts: the whole name, the text before its first " (", the text in each pair of
// parentheses, and each side of " & ". A part cut short with "*" is no part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace download {

// `name` folded, into `out`.
void Fold(std::string_view name, std::string& out);
std::string Folded(std::string_view name);

// The most characters of a configured name (a run matches at most 11), and so of its fold.
constexpr std::size_t kFoldedMost = 11;

// The first characters of a name folded, as many as a configured name can have and one more,
// which tells a name that folds to more than any: held in place, never a string of its own.
struct FoldedStart {
  char text[kFoldedMost + 1] = {};
  std::size_t size = 0;
  std::string_view view() const { return {text, size}; }
};
// At most `most` characters (at most as many as it holds).
void FoldStart(std::string_view name, FoldedStart& start, std::size_t most = kFoldedMost + 1);

// A part of a name as it stands in it, and the first characters of its fold, as many as a
// FoldedStart holds: a view of the fold of the whole name, in which a part's fold stands whole.
struct FoldedPart {
  std::string_view part;
  std::string_view start;
};
// The parts of a name that PartsOf gives, in its order, each with its start folded, in time in
// step with the name's length whatever its characters: the name is folded once, and each part's
// fold is the characters of that fold that stand in the part. A part whose start is that of the
// part given before it is left out, as one that finds nothing more ("A ((X)" gives "(X" alone of
// "(X" and "X"); a part may come again after another.
class FoldedParts {
 public:
  const std::vector<FoldedPart>& of(std::string_view name);

 private:
  std::unique_ptr<char[]> folded_;       // the name's fold
  std::unique_ptr<std::uint32_t[]> at_;  // where each character of it stands in the name
  std::size_t room_ = 0;                 // the characters each of those holds
  std::vector<FoldedPart> parts_;
};

// The parts of `name`, as they stand in it (not folded), the whole name first, each once.
void PartsOf(std::string_view name, std::vector<std::string_view>& parts);
// Whether `name` has parts other than itself: parentheses, or " & ".
bool HasParts(std::string_view name);
// `text` as a part: its blanks at its ends gone; empty where it is none (cut short with "*").
std::string_view AsPart(std::string_view text);

}  // namespace download
