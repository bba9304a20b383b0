// What --select says at its end, and the element file it writes.
#include "downloads/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "downloads/carried.h"
#include "downloads/shown.h"
#include "station/element_lines.h"

namespace download {

std::string Numbers(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
  }
  return text;
}

std::string Source(const Found& f) {
  return (f.source.empty() ? std::string("a set without a name line") : Shown(f.source)) + " in " +
         f.path;
}

}  // namespace download

namespace {

using download::Numbers;
using download::Say;
using download::Shown;
using download::Source;

// How a name matched otherwise than exactly, for the operator to see.
void SayHow(Run& run, const Wanted& w, const Found& f) {
  if (&f == &w.by_number) {
    Say(run, Shown(w.name) + " is " + std::to_string(f.number) + " by velkran4.ids: " + Source(f));
  } else if (&f != &w.by_name) {
    Say(run, Shown(w.name) + " is " + std::to_string(f.number) + " by the part " + Shown(f.part) +
                 " of its name: " + Source(f));
  } else if (w.named.size() > 1) {
    Say(run, "warning: the sets named " + Shown(w.name) + " are of " +
                 std::to_string(w.named.size()) + " objects, " + Numbers(w.named) +
                 ": the newest is taken, of " + std::to_string(f.number) +
                 "; a line in velkran4.ids would say which");
  }
}

// Why `w` got no set, or an empty text where the downloads say it all; `omm_read` where a
// download of OMM was read, not 3LE text alone.
std::string WhyNone(const Wanted& w, bool omm_read) {
  if (!w.ids.empty()) {
    std::string text =
        " (velkran4.ids gives it " + Numbers(w.ids) +
        (w.number_dropped ? ": its sets were dropped, as said above" : ", which no download holds");
    const bool high = std::any_of(w.ids.begin(), w.ids.end(),
                                  [](std::uint32_t number) { return number >= 100000; });
    if (!w.number_dropped && !omm_read && high) {
      text +=
          ": only TLE downloads were read, and a TLE download cannot hold 100000 and up: "
          "fetch OMM (CSV)";
    }
    if (!w.others.empty()) text += "; the sets of that name are of " + Numbers(w.others);
    return text + ")";
  }
  if (w.by_part.size() > 1) {
    return ": it is a part of the names of " + std::to_string(w.by_part.size()) +
           " objects, and velkran4.ids must say which, in one of these lines:";
  }
  std::string text;
  for (std::size_t i = 0; i < w.near.size(); ++i) {
    text += (i == 0 ? " (no name has it as a part; near: " : ", ") + Shown(w.near[i]);
  }
  return w.near.empty() ? text : text + ")";
}

// The names of velkran4.ids's entries that velkran4.cfg does not configure: the first few, then
// how many more.
std::string UnconfiguredNames(const Selection& selection) {
  constexpr std::size_t kShown = 3;
  const std::vector<CatalogueId>& entries = selection.unconfigured_entries;
  std::vector<std::string> names;
  for (const CatalogueId& id : entries) {
    std::string name = Shown(id.name);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string text;
  const std::size_t shown = std::min(names.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    text += (i == 0 ? ": " : i + 1 == shown && shown == names.size() ? " and " : ", ") + names[i];
  }
  if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

// An entry of velkran4.ids whose name velkran4.cfg does not configure, but which is `w`'s name
// spelt otherwise: the same folded, whole or as a part ("AO-7", "ao 07", "OSCAR 7 (AO-07)").
const CatalogueId* NearEntry(const Selection& selection, const Wanted& w) {
  const std::string name = download::Folded(w.name);
  std::vector<std::string_view> parts;
  for (const CatalogueId& id : selection.unconfigured_entries) {
    parts.clear();
    download::PartsOf(id.name, parts);
    for (std::string_view part : parts) {
      if (!name.empty() && download::Folded(part) == name) return &id;
    }
  }
  return nullptr;
}

// What would find a set for `w`, which none found, added to `why` (in its parentheses, if it
// has them).
std::string WhatWouldFind(const Selection& selection, const Wanted& w, std::string why) {
  std::string text;
  if (const CatalogueId* id = NearEntry(selection, w)) {
    text = "velkran4.ids line " + std::to_string(id->line) + " gives " +
           std::to_string(id->number) + " to " + Shown(id->name) + ": spell it " + Shown(w.name) +
           " there";
  } else {
    text = "velkran4 --ids DOWNLOAD... proposes a line of velkran4.ids that finds it";
  }
  if (why.empty()) return " (" + text + ")";
  why.insert(why.size() - 1, "; " + text);
  return why;
}

// A number of days with one decimal.
std::string Days(double days) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f", days);
  return text;
}

std::string Age(double days) {
  return days < 0 ? Days(-days) + " days ahead" : Days(days) + " days old";
}

// The catalogue number for keps.dat's set of `w`: velkran4.ids's, else the downloads' for that
// name (`f`, the set they found, or the first of its exact name), else 0.
std::uint32_t KnownNumber(const Wanted& w, const Found* f) {
  if (!w.ids.empty()) return w.ids.front();
  if (f != nullptr) return f->number;
  if (!w.named.empty()) return w.named.front();
  return 0;
}

// keps.dat's set of `w` into `set`, where it is to be written rather than `f`, the downloads'
// (null: none). A record that no set gives back byte for byte is named in `not_as_written`.
bool KeptSet(const Selection& selection, const Wanted& w, const Found* f, Found& set,
             std::vector<std::string>& not_as_written) {
  if (!SetOfRecord(*w.in_keps, KnownNumber(w, f), set)) {
    not_as_written.push_back(Shown(w.name) + " (line " + std::to_string(w.in_keps->line) + ")");
    return false;
  }
  if (f != nullptr && !InForceRather(set.epoch, f->epoch, selection.now)) return false;
  set.path = selection.keps_file;
  set.from_keps = true;
  // In the element file where the downloads' set would stand, else after all of theirs.
  set.order = f != nullptr ? f->order : selection.found + static_cast<std::size_t>(w.in_keps->line);
  return true;
}

// "A", "A and B", "A, B and C"
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

// keps.dat's records that the element file does not carry on, and why.
void SayNotCarried(Run& run, const Selection& selection,
                   const std::vector<std::string>& not_as_written) {
  if (!selection.not_carried.empty()) {
    std::vector<std::string> names;
    for (const std::string& name : selection.not_carried) names.push_back(Shown(name));
    const bool one = names.size() == 1;
    Say(run, selection.keps_file + ": the record" + (one ? " of " : "s of ") + Listed(names) +
                 (one ? " is" : " are") + " not carried: velkran4.cfg configures no such name");
  }
  if (!not_as_written.empty()) {
    const bool one = not_as_written.size() == 1;
    Say(run, selection.keps_file + ": the record" + (one ? " of " : "s of ") +
                 Listed(not_as_written) + (one ? " is" : " are") +
                 " not as a run writes one, and no set gives it back: not carried");
  }
}

}  // namespace

int FinishSelection(Run& run, const Selection& selection, std::FILE* out) {
  std::vector<std::pair<const Wanted*, const Found*>> found;
  // keps.dat's sets, for the names whose record holds a newer one than any download.
  std::vector<Found> kept(selection.wanted.size());
  std::vector<std::string> not_as_written;
  bool downloaded = false;  // a download held a set of a configured satellite
  for (std::size_t i = 0; i < selection.wanted.size(); ++i) {
    const Wanted& w = selection.wanted[i];
    const Found* f = Chosen(w);
    downloaded = downloaded || f != nullptr;
    if (w.in_keps && !KeptSet(selection, w, f, kept[i], not_as_written)) kept[i] = Found{};
    if (!kept[i].line1.empty()) {
      found.emplace_back(&w, &kept[i]);
    } else if (f != nullptr) {
      found.emplace_back(&w, f);
      SayHow(run, w, *f);
    }
  }
  for (std::size_t i = 0; i < selection.wanted.size(); ++i) {
    const Wanted& w = selection.wanted[i];
    if (Chosen(w) != nullptr && kept[i].line1.empty()) continue;
    std::string why = WhyNone(w, selection.omm_read);
    // When none got a set, the downloads are at fault, as said above; a near miss still tells.
    if (!downloaded && why.empty()) continue;
    // A name that velkran4.ids settles, or that several objects share, is said whole above.
    if (w.ids.empty() && w.by_part.size() <= 1 && Chosen(w) == nullptr) {
      why = WhatWouldFind(selection, w, why);
    }
    if (kept[i].line1.empty() || !downloaded) {
      Say(run, "no set for " + Shown(w.name) + why);
    } else {
      Say(run, Shown(w.name) + ": " + selection.keps_file + "'s set of " +
                   CivilFromDays(static_cast<long>(kept[i].epoch)) + ", " +
                   Age(selection.now - kept[i].epoch) + ", kept: no download has " +
                   (Chosen(w) == nullptr               ? "a set of it" + why
                    : Chosen(w)->epoch > selection.now ? std::string("one in force now")
                                                       : std::string("a newer one")));
    }
    if (w.by_part.size() > 1) {
      for (const Found& f : w.by_part) {
        Say(run, "  " + std::to_string(f.number) + " " + w.name + "  # " + Source(f));
      }
    }
  }
  if (selection.unconfigured > 0) {
    Say(run, "velkran4.ids: " + std::to_string(selection.unconfigured) +
                 (selection.unconfigured == 1 ? " entry is" : " entries are") +
                 " of names that velkran4.cfg does not configure" + UnconfiguredNames(selection));
  }
  if (!downloaded) {
    Say(run, "none of the " + std::to_string(selection.wanted.size()) +
                 " configured satellites got a set: nothing is written");
    return 1;
  }
  SayNotCarried(run, selection, not_as_written);
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
  std::string text;
  for (const auto& [w, f] : found) text += w->name + '\n' + f->line1 + '\n' + f->line2 + '\n';
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    Say(run, std::string("the element file cannot be written: ") + std::strerror(errno));
    return 1;
  }
  // How old the sets written are, against the time --check takes for now.
  std::string older;
  std::size_t from_keps = 0;
  for (const auto& [w, f] : found) {
    const double age = selection.now - f->epoch;
    if (f->from_keps) ++from_keps;
    if (age < 0 && !f->from_keps) {
      Say(run, "note: " + Shown(w->name) + " has no set of an epoch before now: the one taken is " +
                   Days(-age) + " days ahead");
    } else if (age > 14) {
      older += (older.empty() ? "" : ", ") + Shown(w->name) + " (" + Days(age) + " days)";
    }
  }
  if (!older.empty()) Say(run, "older than 14 days: " + older);
  Say(run, std::to_string(found.size()) + " of " + std::to_string(selection.wanted.size()) +
               " configured satellites got a set" +
               (from_keps == 0 ? std::string()
                               : ", " + std::to_string(from_keps) + " of them " +
                                     selection.keps_file + "'s own"));
  return 0;
}
