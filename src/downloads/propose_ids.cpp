// velkran4 --ids: which object of the downloads each unsettled name is, by its name, a part of
// it or keps.dat's orbit for it, written as entries of velkran4.ids.
#include "downloads/propose_ids.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "downloads/report.h"
#include "downloads/shown.h"

namespace {

using download::Clipped;
using download::Numbers;
using download::Say;
using download::Shown;
using download::Source;

// How near an object's orbit must come to keps.dat's for --ids to take it for that satellite:
// what the elements of one low orbit drift by in a few weeks, and well under what sets apart
// the orbits of two objects that are not flying together.
constexpr double kInclinationWithin = 0.05;  // degrees
constexpr double kEccentricityWithin = 0.0005;
constexpr double kMotionWithin = 0.01;  // revolutions a day

// std::to_chars ignores the locale, so the decimal point is always a dot: Fixed(51.64, 4) gives
// "51.6400". A value whose text would overrun the 64 characters comes back as "?".
std::string Fixed(double value, int decimals) {
  char text[64];
  auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string Candidates(const std::vector<Found>& candidates) {
  std::string text;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    text +=
        (i == 0 ? "" : ", ") + std::to_string(candidates[i].number) + " " + Source(candidates[i]);
  }
  return text;
}

}  // namespace

// Must run before FindByOrbit, which passes over names that have no orbit yet. The name must match
// byte for byte. A name with numbers from velkran4.ids needs no orbit, and the first record given
// for a name stays: a later one neither replaces it nor counts again in `orbits`.
void GiveOrbit(Selection& selection, std::string_view name, const Orbit& orbit) {
  for (Wanted& w : selection.wanted) {
    if (w.name != name || !w.ids.empty() || w.has_orbit) continue;
    w.has_orbit = true;
    w.orbit = orbit;
    ++selection.orbits;
  }
}

void FindByOrbit(Selection& selection, const Orbit& orbit, std::uint32_t number,
                 std::string_view name, const std::string& path) {
  // The loop goes on after a match, since one object may fit the orbits of several names.
  for (Wanted& w : selection.wanted) {
    // All three elements must agree at once. Against a record of 51.64 degrees and 15.50
    // revolutions a day, an object at 51.67 and 15.505 fits, but one at 51.67 and 15.52 does not.
    if (!w.has_orbit || std::abs(orbit.inclination - w.orbit.inclination) > kInclinationWithin ||
        std::abs(orbit.eccentricity - w.orbit.eccentricity) > kEccentricityWithin ||
        std::abs(orbit.motion - w.orbit.motion) > kMotionWithin) {
      continue;
    }
    // An object met again, in another set or download, is listed once; listed twice, it would look
    // like two candidates and ProposalFor would give no entry.
    auto same = std::find_if(w.by_orbit.begin(), w.by_orbit.end(),
                             [&](const Found& f) { return f.number == number; });
    if (same != w.by_orbit.end() || w.by_orbit.size() >= kCandidatesKept) continue;
    Found f;
    f.number = number;
    f.source = Clipped(name);
    f.path = path;
    // Here `part` holds the elements compared, not a piece of a name; ProposalFor prints it in
    // parentheses after the source.
    f.part = "inclination " + Fixed(orbit.inclination, 4) + ", eccentricity " +
             Fixed(orbit.eccentricity, 7) + ", " + Fixed(orbit.motion, 8) +
             " rev/day; keps.dat's " + Fixed(w.orbit.inclination, 4) + ", " +
             Fixed(w.orbit.eccentricity, 7) + ", " + Fixed(w.orbit.motion, 8);
    w.by_orbit.push_back(std::move(f));
  }
}

namespace {

// The entry of velkran4.ids that would settle `w` (empty where none can), and why.
struct Proposal {
  std::string entry;
  std::string why;
};
// The evidence is tried from strongest to weakest: exact name, part of a name, orbit. The first
// kind that found something decides alone, so a name that is a part of two objects' names gets no
// entry even if just one object fits its orbit.
Proposal ProposalFor(const Wanted& w) {
  Proposal p;
  if (!w.by_name.line1.empty()) {
    if (w.named.size() == 1) {
      p.entry = std::to_string(w.by_name.number);
      p.why = "the exact name in " + w.by_name.path;
    } else {
      p.why = "the sets of this name are of " + std::to_string(w.named.size()) + " objects, " +
              Numbers(w.named);
    }
  } else if (w.by_part.size() == 1) {
    p.entry = std::to_string(w.by_part.front().number);
    p.why = "the part " + Shown(w.by_part.front().part) + " of " + Source(w.by_part.front());
  } else if (w.by_part.size() > 1) {
    p.why = "parts of the names of " + std::to_string(w.by_part.size()) +
            " objects: " + Candidates(w.by_part);
  } else if (w.by_orbit.size() == 1) {
    const Found& f = w.by_orbit.front();
    p.entry = std::to_string(f.number);
    p.why = "the orbit of keps.dat's record: " + Source(f) + " (" + f.part + ")";
  } else if (w.by_orbit.size() > 1) {
    p.why = "keps.dat's orbit for it is that of " + std::to_string(w.by_orbit.size()) +
            " objects: " + Candidates(w.by_orbit);
  } else {
    p.why = w.has_orbit ? "no object in the downloads has this name, a part of it or keps.dat's "
                          "orbit for it"
                        : "no object in the downloads has this name or a part of it, and "
                          "keps.dat holds no record of it";
  }
  // In an entry "#" starts the reason that ProposeIds appends, so a name holding one would be cut
  // short. The reason is built before the entry is cleared, as it quotes the number; the empty
  // entry then makes ProposeIds write a comment line.
  if (!p.entry.empty() && w.name.find('#') != std::string::npos) {
    p.why = "would be " + p.entry + ", but velkran4.ids cannot hold a name with \"#\"";
    p.entry.clear();
  }
  return p;
}

}  // namespace

int ProposeIds(Run& run, const Selection& selection, std::FILE* out) {
  std::string text;
  std::size_t proposed = 0;
  for (const Wanted& w : selection.wanted) {
    const Proposal p = ProposalFor(w);
    if (p.entry.empty()) {
      text.append("# ").append(w.name).append(": ").append(p.why) += '\n';
    } else {
      text.append(p.entry).append(" ").append(w.name).append("  # ").append(p.why) += '\n';
      ++proposed;
    }
  }
  // The flush brings out errors that buffering would hide, such as a full disk, while they can
  // still change the status.
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    Say(run, std::string("the entries cannot be written: ") + std::strerror(errno));
    return 1;
  }
  Say(run, std::to_string(proposed) + " of " + std::to_string(selection.wanted.size()) +
               " names that velkran4.ids does not settle got an entry");
  return proposed > 0 ? 0 : 1;
}
