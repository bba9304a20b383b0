// The configured names that --select and --ids look for, indexed by each way of matching, and
// how an object of a download is matched to them.
#include "downloads/wanted.h"

#include <unordered_set>

#include "downloads/names.h"
#include "downloads/shown.h"
#include "elements/elements.h"
#include "station/element_lines.h"

namespace {

using download::Say;
using download::Shown;

constexpr std::size_t kNearShown = 3;

// velkran4.ids by name: each name's catalogue numbers, each once, in the order given.
std::unordered_map<std::string, std::vector<std::uint32_t>> IdsByName(const Run& run) {
  std::unordered_map<std::string, std::vector<std::uint32_t>> ids_of;
  for (const CatalogueId& id : run.ids) {
    std::vector<std::uint32_t>& numbers = ids_of[id.name];
    if (std::find(numbers.begin(), numbers.end(), id.number) == numbers.end()) {
      numbers.push_back(id.number);
    }
  }
  return ids_of;
}

// `w` into the index: by its numbers where velkran4.ids gives it some, else by its exact name
// and by its name folded, as a part of a download's name finds it.
void Index(Selection& selection, Wanted w) {
  const std::size_t at = selection.wanted.size();
  if (!w.ids.empty()) {
    for (std::uint32_t number : w.ids) selection.numbers[number].push_back(at);
    selection.numbered[w.name].push_back(at);
    selection.named.set(Selection::Naming(w.name));
  } else {
    selection.exact[w.name].push_back(at);
    selection.named.set(Selection::Naming(w.name));
    std::string folded = download::Folded(w.name);
    // A configured name has at most kFoldedMost characters (longer ones are never indexed).
    if (!folded.empty() && folded.size() <= download::kFoldedMost) {
      selection.parts[folded].push_back(at);
      selection.lengths.push_back(folded.size());
      selection.begins.set(Selection::Beginning(folded));
    }
  }
  selection.wanted.push_back(std::move(w));
}

}  // namespace

double EpochDays(std::int32_t yy, double day, std::uint32_t& year) {
  year = static_cast<std::uint32_t>(EpochYearOf(yy));
  return static_cast<double>(DaysFromCivil(static_cast<long>(year), 1, 1)) + day - 1;
}

bool InForceRather(double epoch, double held, double now) {
  if ((epoch <= now) != (held <= now)) return epoch <= now;
  return epoch <= now ? epoch > held : epoch < held;
}

const Found* Chosen(const Wanted& w) {
  if (!w.ids.empty()) return w.by_number.line1.empty() ? nullptr : &w.by_number;
  if (!w.by_name.line1.empty()) return &w.by_name;
  if (w.by_part.size() == 1 && !w.by_part.front().line1.empty()) return &w.by_part.front();
  return nullptr;
}

void IndexConfiguredNames(Run& run, Selection& selection, bool proposing) {
  selection.now = static_cast<double>(run.io->now()) / 86400.0;
  NameIndex index = IndexNames(run);
  const auto ids_of = IdsByName(run);
  std::unordered_set<std::string> configured;
  for (int y = 1; y < run.total; ++y) {
    std::string_view name = run.sat_rec_array[y].rec_name;
    auto entry = index.find(name);
    if (entry == index.end() || entry->second.front() != y || name.size() < 2) continue;
    name.remove_suffix(1);
    configured.emplace(name);
    // The run reads a name line into 13 bytes: a longer name is never matched, and its line
    // would put the run out of step.
    if (name.size() > 11) {
      Say(run, "velkran4.cfg: record " + std::to_string(y) + "'s name " + Shown(name) + " has " +
                   std::to_string(name.size()) +
                   " characters: a run matches at most 11, so no set is selected for it");
      continue;
    }
    auto ids = ids_of.find(std::string(name));
    if (proposing && ids != ids_of.end()) continue;  // settled already
    Wanted w;
    w.name = std::string(name);
    if (ids != ids_of.end()) w.ids = ids->second;
    Index(selection, std::move(w));
  }
  std::sort(selection.lengths.begin(), selection.lengths.end());
  selection.lengths.erase(std::unique(selection.lengths.begin(), selection.lengths.end()),
                          selection.lengths.end());
  for (const CatalogueId& id : run.ids) {
    if (configured.count(id.name) != 0) continue;
    ++selection.unconfigured;
    selection.unconfigured_entries.push_back(id);
  }
}

namespace download {

bool Matching::Matched(std::size_t index, Way way) const {
  return std::any_of(matches_.begin(), matches_.end(),
                     [&](const Match& m) { return m.index == index && m.way <= way; });
}

void Matching::Find(std::string_view name, bool numbered, std::uint32_t number) {
  matches_.clear();
  if (numbered && !selection_.numbers.empty()) {
    if (auto n = selection_.numbers.find(number); n != selection_.numbers.end()) {
      for (std::size_t index : n->second) matches_.push_back({index, Way::by_number, {}});
    }
  }
  if (name.empty()) return;
  // Most names of a catalogue are no configured name: their length and first character say so.
  const bool named = selection_.MayBeNamed(name);
  // A set of a name that velkran4.ids gives other numbers is another object of that name.
  if (auto n = !named || selection_.numbered.empty() ? selection_.numbered.end()
                                                     : selection_.numbered.find(name);
      n != selection_.numbered.end()) {
    for (std::size_t index : n->second) {
      std::vector<std::uint32_t>& others = selection_.wanted[index].others;
      if (!Matched(index, Way::by_number) && others.size() < kNumbersNamed &&
          std::find(others.begin(), others.end(), number) == others.end()) {
        others.push_back(number);
      }
    }
  }
  // Every configured name without numbers has its exact name indexed, whatever it folds to.
  if (selection_.exact.empty()) return;
  if (auto e = named ? selection_.exact.find(name) : selection_.exact.end();
      e != selection_.exact.end()) {
    for (std::size_t index : e->second) matches_.push_back({index, Way::by_name, {}});
  }
  // A name without parts of its own is its one part, if any: PartsOf the short way.
  if (!HasParts(name)) {
    if (const std::string_view whole = AsPart(name); !whole.empty()) ByPartFolded(name, whole);
    return;
  }
  // A catalogue's name is short: its parts are folded one by one. A long one is folded once,
  // its parts' folds taken from that, so that the time goes with its length whatever it holds.
  if (name.size() <= kShortName) {
    PartsOf(name, short_parts_);
    for (std::string_view part : short_parts_) ByPartFolded(name, part);
    return;
  }
  // A part that comes again finds nothing new: what it finds and nearly finds is noted once.
  for (const FoldedPart& p : parts_.of(name)) ByPart(name, p.part, p.start);
}

void Matching::ByPartFolded(std::string_view name, std::string_view part) {
  // Most names begin otherwise than any configured name: two characters folded tell. Most
  // begin with two letters, which fold to their capitals, and are told here without a call.
  const auto letter = [](char c) {
    return static_cast<unsigned>((static_cast<unsigned char>(c) | 0x20U) - 'a') < 26U;
  };
  if (part.size() >= 2 && letter(part[0]) && letter(part[1])) {
    const char two[2] = {static_cast<char>(part[0] & ~0x20), static_cast<char>(part[1] & ~0x20)};
    if (!selection_.MayBegin({two, 2})) return;
  }
  ByPartFoldedHere(name, part);
}

void Matching::ByPartFoldedHere(std::string_view name, std::string_view part) {
  FoldStart(part, start_, 2);
  if (start_.size == 0 || !selection_.MayBegin(start_.view())) return;
  FoldStart(part, start_);
  ByPart(name, part, start_.view());
}

// The configured names that `part` of `name` finds, and those it nearly does, by the start of
// the part folded (`folded`, as many characters as a FoldedStart holds): a configured name is at
// most kFoldedMost characters folded, so the start holds all of one that equals the part or
// begins it.
void Matching::ByPart(std::string_view name, std::string_view part, std::string_view folded) {
  // Most names of a catalogue begin otherwise than any configured name: their first two
  // characters folded say so.
  if (folded.empty() || !selection_.MayBegin(folded.substr(0, 2))) return;
  if (auto p = folded.size() > kFoldedMost ? selection_.parts.end() : selection_.parts.find(folded);
      p != selection_.parts.end()) {
    for (std::size_t index : p->second) {
      if (!Matched(index, Way::by_part)) matches_.push_back({index, Way::by_part, part});
    }
  }
  // Near: a configured name folded that begins this part folded ("RS44" of "RS44S").
  for (std::size_t length : selection_.lengths) {
    if (length >= folded.size()) break;
    auto p = selection_.parts.find(folded.substr(0, length));
    if (p == selection_.parts.end()) continue;
    for (std::size_t index : p->second) Near(index, name);
  }
}

void Matching::Near(std::size_t index, std::string_view name) {
  std::vector<std::string>& seen = selection_.wanted[index].near;
  std::string shown = Clipped(name);
  if (seen.size() < kNearShown && std::find(seen.begin(), seen.end(), shown) == seen.end()) {
    seen.push_back(std::move(shown));
  }
}

}  // namespace download
