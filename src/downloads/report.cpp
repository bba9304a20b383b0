// What --select says at its end, and the element file it writes.
#include "downloads/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "downloads/shown.h"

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

}  // namespace

int FinishSelection(Run& run, const Selection& selection, std::FILE* out) {
  std::vector<std::pair<const Wanted*, const Found*>> found;
  for (const Wanted& w : selection.wanted) {
    if (const Found* f = Chosen(w)) {
      found.emplace_back(&w, f);
      SayHow(run, w, *f);
    }
  }
  for (const Wanted& w : selection.wanted) {
    if (Chosen(w) != nullptr) continue;
    std::string why = WhyNone(w, selection.omm_read);
    // When none got a set, the downloads are at fault, as said above; a near miss still tells.
    if (found.empty() && why.empty()) continue;
    // A name that velkran4.ids settles, or that several objects share, is said whole above.
    if (w.ids.empty() && w.by_part.size() <= 1) why = WhatWouldFind(selection, w, why);
    Say(run, "no set for " + Shown(w.name) + why);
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
  if (found.empty()) {
    Say(run, "none of the " + std::to_string(selection.wanted.size()) +
                 " configured satellites got a set: nothing is written");
    return 1;
  }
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
  for (const auto& [w, f] : found) {
    const double age = selection.now - f->epoch;
    if (age < 0) {
      char ahead[32];
      (void)std::snprintf(ahead, sizeof ahead, "%.1f", -age);
      Say(run, "note: " + Shown(w->name) + " has no set of an epoch before now: the one taken is " +
                   ahead + " days ahead");
    } else if (age > 14) {
      char days[32];
      (void)std::snprintf(days, sizeof days, "%.1f", age);
      older += (older.empty() ? "" : ", ") + Shown(w->name) + " (" + days + " days)";
    }
  }
  if (!older.empty()) Say(run, "older than 14 days: " + older);
  Say(run, std::to_string(found.size()) + " of " + std::to_string(selection.wanted.size()) +
               " configured satellites got a set");
  return 0;
}
