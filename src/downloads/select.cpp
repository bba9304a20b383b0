#include "downloads/select.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "downloads/download.h"
#include "downloads/names.h"
#include "elements/elements.h"

namespace {

using download::trimmed;

constexpr std::size_t kNearShown = 3;
constexpr std::size_t kFormBytes = std::size_t{256} * 1024;  // read ahead to tell a form
constexpr std::size_t kCandidatesKept = 4;  // objects kept for one name by a part or an orbit
constexpr std::size_t kNumbersNamed = 8;    // catalogue numbers kept of the sets of one name

// How near an object's orbit must come to keps.dat's for --ids to take it for that satellite:
// what the elements of one low orbit drift by in a few weeks, and well under what sets apart
// the orbits of two objects that are not flying together.
constexpr double kInclinationWithin = 0.05;  // degrees
constexpr double kEccentricityWithin = 0.0005;
constexpr double kMotionWithin = 0.01;  // revolutions a day

std::string Fixed(double value, int decimals) {
  char text[64];
  auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string Sets(std::size_t n) { return std::to_string(n) + (n == 1 ? " set" : " sets"); }

// A download's bytes as the summary shows them: no control byte reaches a terminal, and no line
// end starts a line of the download's own making; a name in UTF-8 is shown as its characters.
std::string Safe(std::string_view text) {
  std::string out;
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t end = std::min(text.find('\n', from), text.size());
    out += platform::shown_utf8(text.substr(from, end - from));
    if (end < text.size()) out += "\\x0a";
    from = end + 1;
  }
  return out;
}

std::string Shown(std::string_view text) { return '"' + Safe(text) + '"'; }

// A download's name as the summary keeps it to show: a name is a few words, and a value of a
// download may be 64 KiB long, of which memory keeps only the first few words for each
// configured satellite.
constexpr std::size_t kNameShown = 80;
std::string Clipped(std::string_view name) {
  if (name.size() <= kNameShown) return std::string(name);
  return std::string(name.substr(0, kNameShown)) + "...";
}

void Say(Run& run, const std::string& text) {
  platform::print(run.console, "velkran4: " + text + "\n");
}

// A 3LE name as the run would match it: blanks and tabs at its ends and Space-Track's "0 "
// before it removed.
std::string_view TleName(std::string_view name) {
  name = trimmed(name);
  if (name.size() > 2 && name[0] == '0' && name[1] == ' ') name = trimmed(name.substr(2));
  return name;
}

int CheckDigitOf(const std::string& line) {
  int sum = 0;
  for (std::size_t i = 0; i < 68; ++i) {
    char c = line[i];
    if (c >= '0' && c <= '9') sum += c - '0';
    if (c == '-') sum += 1;
  }
  return sum % 10;
}

const char* const kLine1Fields[] = {"catalogue number", "epoch year", "epoch day",
                                    "first derivative of the mean motion"};
const char* const kLine2Fields[] = {"inclination",         "right ascension", "eccentricity",
                                    "argument of perigee", "mean anomaly",    "mean motion",
                                    "revolution number"};

std::string WhyNotLine(const std::string& line, int which) {
  std::string what = "line " + std::to_string(which);
  if (line.size() != 69) {
    return what + " has " + std::to_string(line.size()) + " columns, not 69";
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c > 0x7E) {
      return what + " holds a byte that is no printable character, in column " +
             std::to_string(i + 1);
    }
  }
  char digit = line[68];
  if (digit < '0' || digit > '9') return what + " has no check digit in column 69";
  int sum = CheckDigitOf(line);
  if (digit - '0' != sum) {
    return what + "'s check digit is " + std::string(1, digit) + ", but its columns give " +
           std::to_string(sum);
  }
  return {};
}

}  // namespace

std::string WhyNotConverting(const std::string& line1, const std::string& line2) {
  if (std::string why = WhyNotLine(line1, 1); !why.empty()) return why;
  if (std::string why = WhyNotLine(line2, 2); !why.empty()) return why;
  if (line1.compare(2, 5, line2, 2, 5) != 0) {
    return "line 1 is of catalogue number " + line1.substr(2, 5) + ", line 2 of " +
           line2.substr(2, 5);
  }
  WorkingFields w{};
  int filled = DecodeLine1(line1.c_str(), w);
  if (filled < kLine1Needed)
    return std::string("line 1's ") + kLine1Fields[filled] + " is no number";
  filled = DecodeLine2(line2.c_str(), w);
  if (filled < kLine2Needed)
    return std::string("line 2's ") + kLine2Fields[filled] + " is no number";
  return {};
}

const Found* Chosen(const Wanted& w) {
  if (!w.ids.empty()) return w.by_number.line1.empty() ? nullptr : &w.by_number;
  if (!w.by_name.line1.empty()) return &w.by_name;
  if (w.by_part.size() == 1 && !w.by_part.front().line1.empty()) return &w.by_part.front();
  return nullptr;
}

void StartSelection(Run& run, Selection& selection, bool proposing) {
  NameIndex index = IndexNames(run);
  std::unordered_map<std::string, std::vector<std::uint32_t>> ids_of;
  for (const CatalogueId& id : run.ids) {
    std::vector<std::uint32_t>& numbers = ids_of[id.name];
    if (std::find(numbers.begin(), numbers.end(), id.number) == numbers.end()) {
      numbers.push_back(id.number);
    }
  }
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
    const std::size_t at = selection.wanted.size();
    Wanted w;
    w.name = std::string(name);
    if (ids != ids_of.end()) {
      w.ids = ids->second;
      for (std::uint32_t number : w.ids) selection.numbers[number].push_back(at);
      selection.numbered[w.name].push_back(at);
      selection.named.set(Selection::Naming(w.name));
    } else {
      selection.exact[w.name].push_back(at);
      selection.named.set(Selection::Naming(w.name));
      std::string folded = download::Folded(name);
      if (!folded.empty()) {
        selection.parts[folded].push_back(at);
        selection.lengths.push_back(folded.size());
        selection.begins.set(Selection::Beginning(folded));
      }
    }
    selection.wanted.push_back(std::move(w));
  }
  std::sort(selection.lengths.begin(), selection.lengths.end());
  selection.lengths.erase(std::unique(selection.lengths.begin(), selection.lengths.end()),
                          selection.lengths.end());
  for (const CatalogueId& id : run.ids) {
    if (configured.count(id.name) == 0) ++selection.unconfigured;
  }
}

void GiveOrbit(Selection& selection, std::string_view name, const Orbit& orbit) {
  for (Wanted& w : selection.wanted) {
    if (w.name != name || !w.ids.empty() || w.has_orbit) continue;
    w.has_orbit = true;
    w.orbit = orbit;
    ++selection.orbits;
  }
}

namespace {

// What one download held, as its reader hands it over.
class SelectionSink : public download::Sink {
 public:
  SelectionSink(Run& run, Selection& selection, const char* path, download::Form form)
      : run_(run), selection_(selection), path_(path), form_(form) {}

  void tle(std::string_view name, std::string_view line1, std::string_view line2,
           std::int64_t line) override {
    ++sets_;
    std::string_view matched = TleName(name);
    if (matched.empty()) ++unnamed_;
    std::uint32_t number = 0;
    bool numbered = false;
    const auto read_number = [&] {
      numbered = line1.size() >= 7 && CatalogueNumberOf(trimmed(line1.substr(2, 5)), number);
    };
    // A set's number is read first only where it may find the set; else once a name has.
    if (selection_.ByNumber()) read_number();
    if (!Hits(matched, numbered, number) && selection_.orbits == 0) return;
    if (!selection_.ByNumber()) read_number();
    std::string one(line1);
    std::string two(line2);
    std::string why = WhyNotConverting(one, two);
    if (!hits_.empty() && !why.empty()) {
      Refuse(line, number, matched, why);
      return;
    }
    if (why.empty() && numbered && selection_.orbits > 0) {
      WorkingFields f{};
      DecodeLine2(two.c_str(), f);
      // The decoder keeps the eccentricity as its seven digits, as the run writes it.
      ByOrbit(Orbit{f.Inclination, f.Eccentricity * 1e-7, f.MeanMotion}, number, matched);
    }
    if (!hits_.empty()) Take(one, two, number, matched);
  }

  void omm(const download::OmmFields& fields) override {
    ++sets_;
    std::string_view name = trimmed(fields.value[download::OBJECT_NAME]);
    std::uint32_t number = 0;
    bool numbered = false;
    const auto read_number = [&] {
      numbered = CatalogueNumberOf(trimmed(fields.value[download::NORAD_CAT_ID]), number);
    };
    if (selection_.ByNumber()) read_number();
    if (!Hits(name, numbered, number) && selection_.orbits == 0) return;
    if (!selection_.ByNumber()) read_number();
    if (selection_.orbits > 0 && numbered) {
      Orbit orbit;
      if (Real(fields.value[download::INCLINATION], orbit.inclination) &&
          Real(fields.value[download::ECCENTRICITY], orbit.eccentricity) &&
          Real(fields.value[download::MEAN_MOTION], orbit.motion)) {
        ByOrbit(orbit, number, name);
      }
    }
    if (hits_.empty()) return;
    std::string line1;
    std::string line2;
    std::string why = download::OmmToLines(fields, line1, line2);
    if (why.empty()) why = WhyNotConverting(line1, line2);
    if (!why.empty()) {
      Refuse(fields.line, number, name, why);
      return;
    }
    Take(line1, line2, number, name);
  }

  bool wants(std::string_view name_text, std::string_view number_text) override {
    if (selection_.orbits > 0) return true;  // every object's orbit is looked at
    std::uint32_t number = 0;
    const bool numbered = selection_.ByNumber() && CatalogueNumberOf(trimmed(number_text), number);
    // Find is done again for a set it finds: it notes each near miss once, whatever the calls.
    Find(trimmed(name_text), numbered, number);
    if (!hits_.empty()) return true;
    ++sets_;
    return false;
  }

  bool name_tells() const override { return !selection_.ByNumber(); }

  void dropped(std::int64_t line, std::string_view name, std::string_view number_text,
               std::string_view why) override {
    std::string_view matched = TleName(name);
    std::uint32_t number = 0;
    const bool numbered = CatalogueNumberOf(trimmed(number_text), number);
    // An object of OMM is a set of its download, dropped or not; of 3LE text, a set cut short
    // without a name is one of a 2LE file's.
    if (form_ != download::Form::tle || matched.empty()) ++sets_;
    if (form_ == download::Form::tle && matched.empty()) ++unnamed_;
    if (matched.empty() && !numbered) {
      // What no name can be read from (a row too long to hold) might be any satellite's.
      Drop(line, "", why);
    } else if (Hits(matched, numbered, number)) {
      Refuse(line, number, matched, why);
    }
  }

  void broken(std::int64_t line, std::string_view why) override {
    Say(run_, Where(line) + "cannot be read on: " + Safe(why) +
                  (for_configured_ > 0 ? "; the sets before it are taken" : ""));
  }

  // The line that sums the download up.
  std::string Summary(download::Form form, const std::string& opening) const {
    const bool text = form == download::Form::tle;
    if (text && sets_ == 0) return path_ + ": not an element file: it begins " + Shown(opening);
    if (text && unnamed_ == sets_ && for_configured_ == 0) {
      return path_ + ": 2LE text (no name lines), " + Sets(sets_) +
             ": without names, none can be matched to velkran4.cfg";
    }
    const bool unnamed = text && unnamed_ == sets_;  // matched by number alone
    std::string line = path_ + ": " +
                       (unnamed ? "2LE text (no name lines)" : download::FormName(form)) + ", " +
                       Sets(sets_) + ", ";
    if (for_configured_ == 0) return line + "none for a configured satellite";
    line += std::to_string(for_configured_) + " for configured satellites";
    if (dropped_ > 0) line += ", " + std::to_string(dropped_) + " dropped";
    return line;
  }

 private:
  enum Way { by_number, by_name, by_part };
  struct Hit {
    std::size_t index;
    Way way;
    std::string_view part;
  };

  std::string Where(std::int64_t line) const { return path_ + ":" + std::to_string(line) + ": "; }

  static bool Real(const std::string& text, double& value) {
    std::string_view t = trimmed(text);
    if (t.empty()) return false;
    std::string copy(t);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end != nullptr && *end == '\0';
  }

  bool Hit(std::size_t index, Way way) const {
    return std::any_of(hits_.begin(), hits_.end(),
                       [&](const struct Hit& h) { return h.index == index && h.way <= way; });
  }

  // The configured names that a set of this name and number is for, into hits_; near misses
  // are noted on the way.
  bool Hits(std::string_view name, bool numbered, std::uint32_t number) {
    Find(name, numbered, number);
    if (!hits_.empty()) ++for_configured_;
    return !hits_.empty();
  }

  void Find(std::string_view name, bool numbered, std::uint32_t number) {
    hits_.clear();
    if (numbered && !selection_.numbers.empty()) {
      if (auto n = selection_.numbers.find(number); n != selection_.numbers.end()) {
        for (std::size_t index : n->second) hits_.push_back({index, by_number, {}});
      }
    }
    if (name.empty()) return;
    // Most names of a catalogue are no configured name: their length and first character say so.
    const bool named = selection_.MayBeNamed(name);
    if (named) key_.assign(name);
    // A set of a name that velkran4.ids gives other numbers is another object of that name.
    if (auto n = !named || selection_.numbered.empty() ? selection_.numbered.end()
                                                       : selection_.numbered.find(key_);
        n != selection_.numbered.end()) {
      for (std::size_t index : n->second) {
        std::vector<std::uint32_t>& others = selection_.wanted[index].others;
        if (!Hit(index, by_number) && others.size() < kNumbersNamed &&
            std::find(others.begin(), others.end(), number) == others.end()) {
          others.push_back(number);
        }
      }
    }
    if (selection_.lengths.empty()) return;
    if (auto e = named ? selection_.exact.find(key_) : selection_.exact.end();
        e != selection_.exact.end()) {
      for (std::size_t index : e->second) hits_.push_back({index, by_name, {}});
    }
    // A name without parts of its own is its one part, if any: PartsOf the short way.
    if (!download::HasParts(name)) {
      if (const std::string_view whole = download::AsPart(name); !whole.empty()) {
        ByPart(name, whole);
      }
      return;
    }
    download::PartsOf(name, parts_);
    for (std::string_view part : parts_) ByPart(name, part);
  }

  // The configured names that `part` of `name` finds, and those it nearly does.
  void ByPart(std::string_view name, std::string_view part) {
    // Most names of a catalogue begin otherwise than any configured name: their first two
    // characters folded say so.
    char start[2];
    const std::size_t started = download::FoldedStart(part, start);
    if (started == 0 || !selection_.MayBegin({start, started})) return;
    download::Fold(part, fold_);
    if (auto p = selection_.parts.find(fold_); p != selection_.parts.end()) {
      for (std::size_t index : p->second) {
        if (!Hit(index, by_part)) hits_.push_back({index, by_part, part});
      }
    }
    // Near: a configured name folded that begins this part folded ("RS44" of "RS44S").
    for (std::size_t length : selection_.lengths) {
      if (length >= fold_.size()) break;
      key_.assign(fold_, 0, length);
      auto p = selection_.parts.find(key_);
      if (p == selection_.parts.end()) continue;
      for (std::size_t index : p->second) Near(index, name);
    }
  }

  void Near(std::size_t index, std::string_view name) {
    std::vector<std::string>& seen = selection_.wanted[index].near;
    std::string shown = Clipped(name);
    if (seen.size() < kNearShown && std::find(seen.begin(), seen.end(), shown) == seen.end()) {
      seen.push_back(std::move(shown));
    }
  }

  // The candidate of number `number` that a part found for `w`, made where there is none yet;
  // null when there are as many as are kept.
  Found* PartOf(Wanted& w, std::uint32_t number, std::string_view name, std::string_view part) {
    auto same = std::find_if(w.by_part.begin(), w.by_part.end(),
                             [&](const Found& p) { return p.number == number; });
    if (same != w.by_part.end()) return &*same;
    if (w.by_part.size() >= kCandidatesKept) return nullptr;
    Found& f = w.by_part.emplace_back();
    f.number = number;
    f.source = Clipped(name);
    f.path = path_;
    f.part = Clipped(part);
    return &f;
  }

  // A set for configured names that the run would not convert. Dropped, it still counts among
  // the objects that a part finds: a damaged set of one never lets another pass for it.
  void Refuse(std::int64_t line, std::uint32_t number, std::string_view name,
              std::string_view why) {
    // Named as the download names it, where that is not the configured name.
    const std::string& configured = selection_.wanted[hits_.front().index].name;
    Drop(line, hits_.front().way == by_name || name.empty() ? configured : name, why);
    for (const struct Hit& hit : hits_) {
      Wanted& w = selection_.wanted[hit.index];
      if (hit.way == by_part) PartOf(w, number, name, hit.part);
      if (hit.way == by_number) w.number_dropped = true;
    }
  }

  void Drop(std::int64_t line, std::string_view name, std::string_view why) {
    ++dropped_;
    // A reason may quote the download's bytes, which are never let through to a terminal.
    Say(run_, Where(line) + (name.empty() ? "" : Shown(name) + " ") + "dropped: " + Safe(why));
  }

  // --ids: this object, if its orbit is that of a name's record in keps.dat.
  void ByOrbit(const Orbit& orbit, std::uint32_t number, std::string_view name) {
    for (Wanted& w : selection_.wanted) {
      if (!w.has_orbit || std::abs(orbit.inclination - w.orbit.inclination) > kInclinationWithin ||
          std::abs(orbit.eccentricity - w.orbit.eccentricity) > kEccentricityWithin ||
          std::abs(orbit.motion - w.orbit.motion) > kMotionWithin) {
        continue;
      }
      auto same = std::find_if(w.by_orbit.begin(), w.by_orbit.end(),
                               [&](const Found& f) { return f.number == number; });
      if (same != w.by_orbit.end() || w.by_orbit.size() >= kCandidatesKept) continue;
      Found f;
      f.number = number;
      f.source = Clipped(name);
      f.path = path_;
      f.part = "inclination " + Fixed(orbit.inclination, 4) + ", eccentricity " +
               Fixed(orbit.eccentricity, 7) + ", " + Fixed(orbit.motion, 8) +
               " rev/day; keps.dat's " + Fixed(w.orbit.inclination, 4) + ", " +
               Fixed(w.orbit.eccentricity, 7) + ", " + Fixed(w.orbit.motion, 8);
      w.by_orbit.push_back(std::move(f));
    }
  }

  // A set that converts, to each configured name it is for, where it is the newest so far.
  void Take(const std::string& line1, const std::string& line2, std::uint32_t number,
            std::string_view name) {
    WorkingFields f{};
    DecodeLine1(line1.c_str(), f);
    std::uint32_t year = f.EpochYear + (f.EpochYear < 57 ? 2000 : 1900);
    for (const struct Hit& hit : hits_) {
      Wanted& w = selection_.wanted[hit.index];
      Found* slot = &w.by_number;
      if (hit.way == by_name) {
        slot = &w.by_name;
        if (std::find(w.named.begin(), w.named.end(), number) == w.named.end() &&
            w.named.size() < kNumbersNamed) {
          w.named.push_back(number);
        }
      } else if (hit.way == by_part) {
        slot = PartOf(w, number, name, hit.part);
        if (slot == nullptr) continue;
      }
      // The newest epoch wins; on a tie, the set found first.
      if (!slot->line1.empty() &&
          (year < slot->year || (year == slot->year && f.EpochDay <= slot->day))) {
        continue;
      }
      if (slot->line1.empty()) slot->order = selection_.found++;
      slot->line1 = line1;
      slot->line2 = line2;
      slot->year = year;
      slot->day = f.EpochDay;
      slot->number = number;
      slot->source = Clipped(name);
      slot->path = path_;
      slot->part = Clipped(hit.part);
    }
  }

  Run& run_;
  Selection& selection_;
  std::string path_;
  download::Form form_;
  std::size_t sets_ = 0;
  std::size_t unnamed_ = 0;
  std::size_t for_configured_ = 0;
  std::size_t dropped_ = 0;
  std::vector<struct Hit> hits_;
  std::vector<std::string_view> parts_;
  std::string key_;
  std::string fold_;
};

bool IsBlank(std::string_view piece) {
  return piece.find_first_not_of(" \t\n") == std::string_view::npos;
}

}  // namespace

void SelectFrom(Run& run, Selection& selection, const char* path) {
  const bool from_stdin = std::strcmp(path, "-") == 0;
  const std::string name = from_stdin ? "standard input" : Safe(path);
  platform::dos_reader in;
  int fd = from_stdin ? run.io->dup(0) : run.io->open(AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !in.open(fd, *run.io)) {
    Say(run, name + ": cannot be read: " + std::strerror(errno));
    return;
  }
  if (const char* encoding = download::Utf16(in); encoding != nullptr) {
    Say(run, name + ": " + encoding + ": no line of it can be read; save it as ANSI or UTF-8");
    return;
  }
  download::Pieces pieces(in);
  std::string_view first = pieces.next();
  while (!first.empty() && IsBlank(first)) first = pieces.next();
  if (first.empty()) {
    Say(run, name + (pieces.failed() ? ": cannot be read: " + std::string(std::strerror(errno))
                                     : ": empty"));
    return;
  }
  // The form is told by the first three lines that hold more than blanks; the reader then gets
  // every piece read for that again.
  std::vector<download::Pieces::Held> seen{{std::string(first), pieces.line(), pieces.full()}};
  std::vector<std::size_t> lines{0};
  // What is held to be given again stays small: the form is told from less where blanks, or
  // long lines, come first.
  std::size_t held = first.size();
  while (lines.size() < 3 && held < kFormBytes) {
    std::string_view piece = pieces.next();
    if (piece.empty()) break;
    if (!IsBlank(piece)) lines.push_back(seen.size());
    held += piece.size();
    seen.push_back({std::string(piece), pieces.line(), pieces.full()});
  }
  auto line = [&](std::size_t i) {
    return i < lines.size() ? std::string_view(seen[lines[i]].text) : std::string_view();
  };
  const download::Form form = download::FormOf(line(0), line(1), line(2));
  // A server's plain-text reply is shown by its first words.
  const std::string& text = seen.front().text;
  std::string opening(trimmed(trimmed(text.substr(0, text.find('\n'))).substr(0, 60)));
  if (form == download::Form::html) {
    Say(run, name + ": an HTML page, not a download of element sets");
    return;
  }
  pieces.give_again(std::move(seen));
  SelectionSink sink(run, selection, name.c_str(), form);
  switch (form) {
    case download::Form::tle:
      download::ReadTle(pieces, sink);
      break;
    case download::Form::csv:
      download::ReadCsv(pieces, sink);
      break;
    case download::Form::json:
      download::ReadJson(pieces, sink);
      break;
    case download::Form::xml:
      download::ReadXml(pieces, sink);
      break;
    case download::Form::kvn:
      download::ReadKvn(pieces, sink);
      break;
    case download::Form::html:
      break;
  }
  Say(run, sink.Summary(form, opening));
}

namespace {

std::string Numbers(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
  }
  return text;
}

// "OSCAR 7 (AO-7)" in gp.csv
std::string Source(const Found& f) {
  return (f.source.empty() ? std::string("a set without a name line") : Shown(f.source)) + " in " +
         f.path;
}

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

// Why `w` got no set, or an empty text where the downloads say it all.
std::string WhyNone(const Wanted& w) {
  if (!w.ids.empty()) {
    std::string text =
        " (velkran4.ids gives it " + Numbers(w.ids) +
        (w.number_dropped ? ": its sets were dropped, as said above" : ", which no download holds");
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
    std::string why = WhyNone(w);
    // When none got a set, the downloads are at fault, as said above; a near miss still tells.
    if (found.empty() && why.empty()) continue;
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
                 " of names that velkran4.cfg does not configure");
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
  Say(run, std::to_string(found.size()) + " of " + std::to_string(selection.wanted.size()) +
               " configured satellites got a set");
  return 0;
}

namespace {

std::string Candidates(const std::vector<Found>& candidates) {
  std::string text;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    text +=
        (i == 0 ? "" : ", ") + std::to_string(candidates[i].number) + " " + Source(candidates[i]);
  }
  return text;
}

}  // namespace

int ProposeIds(Run& run, const Selection& selection, std::FILE* out) {
  std::string text;
  std::size_t proposed = 0;
  for (const Wanted& w : selection.wanted) {
    std::string entry;
    std::string why;
    if (!w.by_name.line1.empty()) {
      if (w.named.size() == 1) {
        entry = std::to_string(w.by_name.number);
        why = "the exact name in " + w.by_name.path;
      } else {
        why = "the sets of this name are of " + std::to_string(w.named.size()) + " objects, " +
              Numbers(w.named);
      }
    } else if (w.by_part.size() == 1) {
      entry = std::to_string(w.by_part.front().number);
      why = "the part " + Shown(w.by_part.front().part) + " of " + Source(w.by_part.front());
    } else if (w.by_part.size() > 1) {
      why = "parts of the names of " + std::to_string(w.by_part.size()) +
            " objects: " + Candidates(w.by_part);
    } else if (w.by_orbit.size() == 1) {
      const Found& f = w.by_orbit.front();
      entry = std::to_string(f.number);
      why = "the orbit of keps.dat's record: " + Source(f) + " (" + f.part + ")";
    } else if (w.by_orbit.size() > 1) {
      why = "keps.dat's orbit for it is that of " + std::to_string(w.by_orbit.size()) +
            " objects: " + Candidates(w.by_orbit);
    } else {
      why = w.has_orbit ? "no object in the downloads has this name, a part of it or keps.dat's "
                          "orbit for it"
                        : "no object in the downloads has this name or a part of it, and "
                          "keps.dat holds no record of it";
    }
    if (!entry.empty() && w.name.find('#') != std::string::npos) {
      why = "would be " + entry + ", but velkran4.ids cannot hold a name with \"#\"";
      entry.clear();
    }
    if (entry.empty()) {
      text.append("# ").append(w.name).append(": ").append(why) += '\n';
    } else {
      text.append(entry).append(" ").append(w.name).append("  # ").append(why) += '\n';
      ++proposed;
    }
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    Say(run, std::string("the entries cannot be written: ") + std::strerror(errno));
    return 1;
  }
  Say(run, std::to_string(proposed) + " of " + std::to_string(selection.wanted.size()) +
               " names that velkran4.ids does not settle got an entry");
  return proposed > 0 ? 0 : 1;
}
