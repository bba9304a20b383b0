// The names that --select and --ids look for: each configured satellite, what each way of
// matching has found for it, and the index by which a download's object is matched to them.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "downloads/names.h"
#include "station/findings.h"
#include "station/records.h"

// The newest set found for a configured name by one way of matching, and where it was.
struct Found {
  std::string line1, line2;  // empty while none has been found
  std::uint32_t year = 0;    // the set's epoch, 1957 to 2056
  double day = 0;
  double epoch = 0;          // the same, in days since 1970-01-01
  std::uint32_t number = 0;  // its catalogue number
  std::size_t order = 0;     // when this way first found a set, over all downloads
  std::string source;        // the object's name in the download, as the summary shows it
  std::string path;          // the download, as the summary shows it
  std::string part;          // the part of the name that matched, as the summary shows it
  bool from_keps = false;    // keps.dat's own set, made from its record
};

// An orbit as keps.dat holds it, to know a satellite by in a download that names it otherwise.
struct Orbit {
  double inclination = 0, eccentricity = 0, motion = 0;  // degrees, rev/day
};

constexpr std::size_t kCandidatesKept = 4;  // objects kept for one name by a part or an orbit
constexpr std::size_t kNumbersNamed = 8;    // catalogue numbers kept of the sets of one name

// A configured name and what each way of matching found for it. The first way that applies
// decides: its catalogue numbers in velkran4.ids, else its exact name, else a part of a name
// when all the sets that part finds are of one catalogue number.
struct Wanted {
  std::string name;                   // as velkran4.cfg gives it, which is what the run matches
  std::vector<std::uint32_t> ids;     // its numbers in velkran4.ids
  Found by_number;                    // a set of one of those numbers
  Found by_name;                      // a set of its exact name
  std::vector<std::uint32_t> named;   // the catalogue numbers of those, the first few
  std::vector<Found> by_part;         // the newest set of each number a part found, a few
  std::vector<std::string> near;      // download names that nearly match it, the first few
  std::vector<std::uint32_t> others;  // numbers of sets of its exact name not in velkran4.ids
  bool number_dropped = false;        // a set of one of its numbers was dropped
  bool has_orbit = false;             // --ids: keps.dat's record of this name
  Orbit orbit;
  std::vector<Found> by_orbit;                 // --ids: objects of that orbit, the first few
  std::optional<KepsInPlace::Record> in_keps;  // --select: keps.dat's record of this name
};

// Hashes a text where it stands, so that a map of names is looked up by a view of one (a
// download's name, a part's fold in place) without a string made of it. The names are short.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    std::uint64_t h = 14695981039346656037U;  // FNV-1a
    for (char c : text) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211U;
    }
    return static_cast<std::size_t>(h);
  }
};
using ByName = std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>>;

struct Selection {
  std::vector<Wanted> wanted;  // in the order of their records
  ByName exact;
  ByName parts;  // folded names
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> numbers;
  ByName numbered;                   // names with numbers
  std::vector<std::size_t> lengths;  // of the folded names, for near misses
  std::bitset<65536> begins;         // the first two characters of each folded name

  // A folded name's first two characters (the first alone, for a name of one) as one index:
  // a part that begins otherwise than every folded name is none of them, nor near them.
  static std::size_t Beginning(std::string_view folded) {
    auto first = static_cast<unsigned char>(folded[0]);
    return folded.size() == 1 ? first
                              : (std::size_t{first} << 8) + static_cast<unsigned char>(folded[1]);
  }
  bool MayBegin(std::string_view folded) const {
    return begins.test(static_cast<unsigned char>(folded[0])) || begins.test(Beginning(folded));
  }
  // The exact names (of `exact` and `numbered`) by their length and first byte: a name of
  // another is none of them.
  std::bitset<std::size_t{64} * 256> named;
  static std::size_t Naming(std::string_view name) {
    return (std::min<std::size_t>(name.size(), 63) << 8) + static_cast<unsigned char>(name[0]);
  }
  bool MayBeNamed(std::string_view name) const { return named.test(Naming(name)); }
  // A set's catalogue number may find it, or decide about it.
  bool ByNumber() const { return !numbers.empty() || !numbered.empty() || orbits > 0; }
  std::size_t orbits = 0;        // wanted names with an orbit
  std::size_t found = 0;         // sets taken in, for their order
  std::size_t unconfigured = 0;  // velkran4.ids entries of names velkran4.cfg lacks
  bool omm_read = false;         // a download of OMM was read, not 3LE text alone
  std::vector<CatalogueId> unconfigured_entries;  // those entries, in velkran4.ids's order
  double now = 0;                        // days since 1970-01-01: the set in force now is written
  std::string keps_file;                 // keps.dat, as found; empty where there is none
  std::vector<std::string> not_carried;  // names of its records that are configured no more
};

// The epoch of line 1's two-digit year `yy` and day `day`, as days since 1970-01-01; its year
// into `year`.
double EpochDays(std::int32_t yy, double day, std::uint32_t& year);

// Whether a set of epoch `epoch` is to be written rather than one of epoch `held` (days since
// 1970-01-01): the set in force now, the newest whose epoch is not after `now`; one after now
// only where there is none such, the nearest; on a tie, the one held.
bool InForceRather(double epoch, double held, double now);

// The set that decides for `w`, or null: none found, or a part that finds several objects.
const Found* Chosen(const Wanted& w);

// The names the run would search for, from the loaded table, with their numbers in run.ids,
// indexed by each way of matching; says which it never can. `proposing`: for --ids, the names
// that run.ids does not settle.
void IndexConfiguredNames(Run& run, Selection& selection, bool proposing = false);

namespace download {

// One configured name that an object of a download is for, and the way that found it; `part`
// is the part of the object's name that did, as it stands there.
enum class Way { by_number, by_name, by_part };
struct Match {
  std::size_t index;  // into Selection::wanted
  Way way;
  std::string_view part;
};

// Matches the objects of downloads to the configured names of `selection`, one at a time.
class Matching {
 public:
  explicit Matching(Selection& selection) : selection_(selection) {}

  // The configured names that an object of this name and number is for, by each way that finds
  // them; on the way, its name is noted where it nearly matches one, and its number where
  // velkran4.ids gives its name others.
  void Find(std::string_view name, bool numbered, std::uint32_t number);
  // What the last Find found, by number first, then by name, then by part.
  const std::vector<Match>& matches() const { return matches_; }

 private:
  // `index` is matched already, by `way` or by a way that comes before it.
  bool Matched(std::size_t index, Way way) const;
  // `part` of `name` folded here, then matched by ByPart; most parts are told for none by their
  // first two letters before ByPartFoldedHere folds them.
  void ByPartFolded(std::string_view name, std::string_view part);
  [[gnu::noinline]] void ByPartFoldedHere(std::string_view name, std::string_view part);
  void ByPart(std::string_view name, std::string_view part, std::string_view folded);
  static constexpr std::size_t kShortName = 64;  // a name's parts taken one by one up to this
  void Near(std::size_t index, std::string_view name);

  Selection& selection_;
  std::vector<Match> matches_;
  FoldedParts parts_;
  std::vector<std::string_view> short_parts_;
  FoldedStart start_;
};

}  // namespace download
