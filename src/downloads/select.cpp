// velkran4 --select and --ids: each download read in its form, and each of its sets matched to
// the configured names; a set that the run would convert is kept where it is the one in force now
// of those so far. A download cut short or malformed counts for nothing.
#include "downloads/select.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "downloads/convertible.h"
#include "downloads/download.h"
#include "downloads/propose_ids.h"
#include "downloads/shown.h"
#include "elements/elements.h"
#include "station/element_lines.h"

namespace {

using download::Clipped;
using download::Match;
using download::Safe;
using download::Say;
using download::Shown;
using download::trimmed;
using download::Way;

constexpr std::size_t kFormBytes = std::size_t{256} * 1024;  // read ahead to tell a form

std::string Sets(std::size_t n) { return std::to_string(n) + (n == 1 ? " set" : " sets"); }

// A 3LE name as the run would match it: blanks and tabs at its ends and Space-Track's "0 "
// before it removed.
std::string_view TleName(std::string_view name) {
  name = trimmed(name);
  if (name.size() > 2 && name[0] == '0' && name[1] == ' ') name = trimmed(name.substr(2));
  return name;
}

// What one download held, as its reader hands it over.
class SelectionSink : public download::Sink {
 public:
  SelectionSink(Run& run, Selection& selection, const char* path, download::Form form)
      : run_(run), selection_(selection), path_(path), form_(form), matching_(selection) {}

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
    if (!ForConfigured(matched, numbered, number) && selection_.orbits == 0) return;
    if (!selection_.ByNumber()) read_number();
    std::string one(line1);
    std::string two(line2);
    std::string why = WhyNotConverting(one, two);
    if (!Matches().empty() && !why.empty()) {
      Refuse(line, numbered, number, matched, why);
      return;
    }
    if (why.empty() && numbered && selection_.orbits > 0) {
      WorkingFields f{};
      DecodeLine2(two.c_str(), f);
      // The decoder keeps the eccentricity as its seven digits, as the run writes it.
      FindByOrbit(selection_, Orbit{f.Inclination, f.Eccentricity * 1e-7, f.MeanMotion}, number,
                  matched, path_);
    }
    if (Matches().empty()) return;
    if (IsSgp4Xp(one)) {
      Refuse(line, numbered, number, matched, kSgp4XpWhy);
      return;
    }
    Take(one, two, number, matched);
  }

  void omm(const download::OmmFields& fields) override {
    ++sets_;
    std::string_view name = trimmed(fields.value[download::OBJECT_NAME]);
    std::uint32_t number = 0;
    bool numbered = false;
    const auto read_number = [&] {
      numbered = NumberOf(fields.value[download::NORAD_CAT_ID], number);
    };
    if (selection_.ByNumber()) read_number();
    if (!ForConfigured(name, numbered, number) && selection_.orbits == 0) return;
    if (!selection_.ByNumber()) read_number();
    if (selection_.orbits > 0 && numbered) {
      Orbit orbit;
      if (Real(fields.value[download::INCLINATION], orbit.inclination) &&
          Real(fields.value[download::ECCENTRICITY], orbit.eccentricity) &&
          Real(fields.value[download::MEAN_MOTION], orbit.motion)) {
        FindByOrbit(selection_, orbit, number, name, path_);
      }
    }
    if (Matches().empty()) return;
    std::string line1;
    std::string line2;
    std::string why = download::OmmToLines(fields, line1, line2);
    if (why.empty()) why = WhyNotConverting(line1, line2);
    if (why.empty() && IsSgp4Xp(line1)) why = kSgp4XpWhy;
    if (!why.empty()) {
      Refuse(fields.line, numbered, number, name, why);
      return;
    }
    Take(line1, line2, number, name);
  }

  bool wants(std::string_view name_text, std::string_view number_text) override {
    if (selection_.orbits > 0) return true;  // every object's orbit is looked at
    std::uint32_t number = 0;
    const bool numbered = selection_.ByNumber() && NumberOf(number_text, number);
    // Find is done again for a set it finds: it notes each near miss once, whatever the calls.
    matching_.Find(trimmed(name_text), numbered, number);
    if (!Matches().empty()) return true;
    ++sets_;
    return false;
  }

  bool name_tells() const override { return !selection_.ByNumber(); }

  void dropped(std::int64_t line, std::string_view name, std::string_view number_text,
               std::string_view why) override {
    std::string_view matched = TleName(name);
    std::uint32_t number = 0;
    const bool numbered = NumberOf(number_text, number);
    // An object of OMM is a set of its download, dropped or not; of 3LE text, a set cut short
    // without a name is one of a 2LE file's.
    if (form_ != download::Form::tle || matched.empty()) ++sets_;
    if (form_ == download::Form::tle && matched.empty()) ++unnamed_;
    if (matched.empty() && !numbered) {
      // What no name can be read from (a row too long to hold) might be any satellite's.
      Drop(line, "", why);
    } else if (ForConfigured(matched, numbered, number)) {
      Refuse(line, numbered, number, matched, why);
    }
  }

  // A download cut short or malformed counts for nothing: its summary says where, and
  // SelectFrom puts the selection back as it stood before it. The first fault is the one told.
  void broken(std::int64_t line, std::string_view why) override {
    if (refused_) return;
    refused_ = true;
    refused_at_ = line;
    refused_why_ = Safe(why);
  }
  bool refused() const { return refused_; }

  // The line that sums the download up.
  std::string Summary(download::Form form, const std::string& opening) const {
    const bool text = form == download::Form::tle;
    if (refused_) {
      return Where(refused_at_) + "refused whole: " + refused_why_ + "; " +
             (sets_ == 1 ? std::string("the one set before it is not taken")
                         : "none of the " + Sets(sets_) + " before it is taken");
    }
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
  std::string Where(std::int64_t line) const { return path_ + ":" + std::to_string(line) + ": "; }

  // A catalogue number as the form's lines take it: an element line's columns, or the value
  // of NORAD_CAT_ID however it is spelt, so that an object is one number for every way.
  bool NumberOf(std::string_view text, std::uint32_t& number) const {
    return form_ == download::Form::tle ? CatalogueNumberOf(trimmed(text), number)
                                        : download::OmmCatalogueNumber(text, number);
  }

  static bool Real(const std::string& text, double& value) {
    std::string_view t = trimmed(text);
    if (t.empty()) return false;
    std::string copy(t);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end != nullptr && *end == '\0';
  }

  // Whether a set of this name and number is for configured names (found by matching_), and
  // counts it so.
  bool ForConfigured(std::string_view name, bool numbered, std::uint32_t number) {
    matching_.Find(name, numbered, number);
    if (!Matches().empty()) ++for_configured_;
    return !Matches().empty();
  }

  const std::vector<Match>& Matches() const { return matching_.matches(); }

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
  // the objects that a part finds: a damaged set of one never lets another pass for it. One
  // without a catalogue number is no such object: it is told of, never counted as one.
  void Refuse(std::int64_t line, bool numbered, std::uint32_t number, std::string_view name,
              std::string_view why) {
    // Named as the download names it, where that is not the configured name.
    const std::string& configured = selection_.wanted[Matches().front().index].name;
    Drop(line, Matches().front().way == Way::by_name || name.empty() ? configured : name, why);
    for (const Match& match : Matches()) {
      Wanted& w = selection_.wanted[match.index];
      if (match.way == Way::by_part && numbered) PartOf(w, number, name, match.part);
      if (match.way == Way::by_number) w.number_dropped = true;
    }
  }

  void Drop(std::int64_t line, std::string_view name, std::string_view why) {
    ++dropped_;
    // A reason may quote the download's bytes, which are never let through to a terminal.
    Say(run_, Where(line) + (name.empty() ? "" : Shown(name) + " ") + "dropped: " + Safe(why));
  }

  // A set that converts, to each configured name it is for, where it is the one in force now of
  // those so far.
  void Take(const std::string& line1, const std::string& line2, std::uint32_t number,
            std::string_view name) {
    WorkingFields f{};
    DecodeLine1(line1.c_str(), f);
    std::uint32_t year = 0;
    const double epoch = EpochDays(static_cast<std::int32_t>(f.EpochYear), f.EpochDay, year);
    for (const Match& match : Matches()) {
      Wanted& w = selection_.wanted[match.index];
      Found* slot = &w.by_number;
      if (match.way == Way::by_name) {
        slot = &w.by_name;
        if (std::find(w.named.begin(), w.named.end(), number) == w.named.end() &&
            w.named.size() < kNumbersNamed) {
          w.named.push_back(number);
        }
      } else if (match.way == Way::by_part) {
        slot = PartOf(w, number, name, match.part);
        if (slot == nullptr) continue;
      }
      if (!slot->line1.empty() && !InForceRather(epoch, slot->epoch, selection_.now)) continue;
      if (slot->line1.empty()) slot->order = selection_.found++;
      slot->line1 = line1;
      slot->line2 = line2;
      slot->year = year;
      slot->day = f.EpochDay;
      slot->epoch = epoch;
      slot->number = number;
      slot->source = Clipped(name);
      slot->path = path_;
      slot->part = Clipped(match.part);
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
  bool refused_ = false;
  std::int64_t refused_at_ = 0;
  std::string refused_why_;
  download::Matching matching_;
};

bool IsBlank(std::string_view piece) {
  return piece.find_first_not_of(" \t\n") == std::string_view::npos;
}

// The form of a download, told by the first three lines that hold more than blanks (`first` the
// first of them); every piece read for that is kept in `seen`, for the reader to get again.
download::Form TellForm(download::Pieces& pieces, std::string_view first,
                        std::vector<download::Pieces::Held>& seen) {
  seen.push_back({std::string(first), pieces.line(), pieces.full()});
  std::vector<std::size_t> lines{0};
  // What is held to be given again stays small: the form is told from less where blanks, or
  // long lines, come first.
  std::size_t held = first.size();
  while (lines.size() < 3 && held < kFormBytes) {
    std::string_view piece = pieces.next();
    if (piece.empty()) break;
    held += piece.size();
    if (!IsBlank(piece)) {
      lines.push_back(seen.size());
    } else if (download::Pieces::Held& last = seen.back();
               !last.full && !pieces.full() && last.text == piece &&
               last.line + last.times == pieces.line()) {
      // Blank lines, of which a download may hold millions before its first row, are held
      // as one piece given again as many times.
      ++last.times;
      continue;
    }
    seen.push_back({std::string(piece), pieces.line(), pieces.full()});
  }
  auto line = [&](std::size_t i) {
    return i < lines.size() ? std::string_view(seen[lines[i]].text) : std::string_view();
  };
  return download::FormOf(line(0), line(1), line(2));
}

// The download read by the reader of its form, which hands each object to `sink`.
void Read(download::Form form, download::Pieces& pieces, download::Sink& sink) {
  switch (form) {
    case download::Form::tle:
      download::ReadTle(pieces, sink);
      break;
    case download::Form::csv:
      download::ReadCsv(pieces, sink);
      break;
    case download::Form::json:
    case download::Form::tle_json:
      download::ReadJson(pieces, sink);
      break;
    case download::Form::xml:
      download::ReadXml(pieces, sink);
      break;
    case download::Form::kvn:
      download::ReadKvn(pieces, sink);
      break;
    default:
      break;  // no sets: SelectFrom has said what it is
  }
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
  if (const char* encoding = download::WideText(in); encoding != nullptr) {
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
  std::vector<download::Pieces::Held> seen;
  const download::Form form = TellForm(pieces, first, seen);
  // A server's plain-text reply is shown by its first words.
  const std::string& text = seen.front().text;
  std::string opening(trimmed(trimmed(text.substr(0, text.find('\n'))).substr(0, 60)));
  if (!download::HoldsSets(form)) {
    auto line = [&](std::size_t i) {
      return i < seen.size() ? std::string_view(seen[i].text) : std::string_view();
    };
    Say(run, name + ": " + download::NoSets(form, line(0), line(1), line(2)));
    return;
  }
  // Of 3LE text, a catalogue number of 100000 and up is left out by its providers.
  if (form != download::Form::tle && form != download::Form::tle_json) selection.omm_read = true;
  pieces.give_again(std::move(seen));
  // What the downloads before this one found is kept, and put back where this one is refused:
  // a copy of the configured names' sets, which does not grow with the download.
  std::vector<Wanted> before = selection.wanted;
  const std::size_t found = selection.found;
  SelectionSink sink(run, selection, name.c_str(), form);
  Read(form, pieces, sink);
  if (sink.refused()) {
    selection.wanted = std::move(before);
    selection.found = found;
  }
  Say(run, sink.Summary(form, opening));
}
