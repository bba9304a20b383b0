#include "downloads/select.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "downloads/download.h"
#include "elements/elements.h"

namespace {

using download::Trimmed;

constexpr std::size_t kNearShown = 3;

std::string Sets(std::size_t n) { return std::to_string(n) + (n == 1 ? " set" : " sets"); }

// A download's bytes as the summary shows them: no control byte reaches a terminal, and no line
// end starts a line of the download's own making.
std::string Safe(std::string_view text) {
  std::string out;
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t end = std::min(text.find('\n', from), text.size());
    out += platform::shown(text.substr(from, end - from));
    if (end < text.size()) out += "\\x0a";
    from = end + 1;
  }
  return out;
}

std::string Shown(std::string_view text) { return '"' + Safe(text) + '"'; }

void Say(Run& run, const std::string& text) {
  platform::print(run.console, "velkran4: " + text + "\n");
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A 3LE name as the run would match it: blanks and tabs at its ends and Space-Track's "0 "
// before it removed.
std::string_view TleName(std::string_view name) {
  name = Trimmed(name);
  if (name.size() > 2 && name[0] == '0' && name[1] == ' ') name = Trimmed(name.substr(2));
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

void StartSelection(Run& run, Selection& selection) {
  NameIndex index = IndexNames(run);
  for (int y = 1; y < run.total; ++y) {
    std::string_view name = run.sat_rec_array[y].rec_name;
    auto entry = index.find(name);
    if (entry == index.end() || entry->second.front() != y || name.size() < 2) continue;
    name.remove_suffix(1);
    // The run reads a name line into 13 bytes: a longer name is never matched, and its line
    // would put the run out of step.
    if (name.size() > 11) {
      Say(run, "velkran4.cfg: record " + std::to_string(y) + "'s name " + Shown(name) + " has " +
                   std::to_string(name.size()) +
                   " characters: a run matches at most 11, so no set is selected for it");
      continue;
    }
    selection.exact.emplace(name, selection.wanted.size());
    selection.folded.emplace(Folded(name), selection.wanted.size());
    selection.wanted.push_back(Wanted{std::string(name), {}, {}, 0, 0, 0, {}});
  }
}

namespace {

// What one download held, as its reader hands it over.
class SelectionSink : public download::Sink {
 public:
  SelectionSink(Run& run, Selection& selection, const char* path)
      : run_(run), selection_(selection), path_(path) {}

  void tle(std::string_view name, std::string_view line1, std::string_view line2,
           int line) override {
    ++sets_;
    std::string_view matched = TleName(name);
    if (matched.empty()) ++unnamed_;
    Wanted* w = Find(matched);
    if (w == nullptr) return;
    Consider(*w, std::string(line1), std::string(line2), line);
  }

  void omm(const download::OmmFields& fields) override {
    ++sets_;
    Wanted* w = Find(fields.value[download::OBJECT_NAME]);
    if (w == nullptr) return;
    std::string line1;
    std::string line2;
    std::string why = download::OmmToLines(fields, line1, line2);
    if (!why.empty()) {
      Drop(fields.line, w->name, why);
      return;
    }
    Consider(*w, line1, line2, fields.line);
  }

  void dropped(int line, std::string_view name, std::string_view why) override {
    std::string_view matched = TleName(name);
    if (selection_.exact.count(std::string(matched)) != 0) Drop(line, matched, why);
  }

  void broken(int line, std::string_view why) override {
    Say(run_, Where(line) + "cannot be read on: " + Safe(why) +
                  (for_configured_ > 0 ? "; the sets before it are taken" : ""));
  }

  // The line that sums the download up.
  std::string Summary(download::Form form, const std::string& opening) const {
    const bool text = form == download::Form::tle;
    if (text && sets_ == 0) return path_ + ": not an element file: it begins " + Shown(opening);
    if (text && unnamed_ == sets_) {
      return path_ + ": 2LE text (no name lines), " + Sets(sets_) +
             ": without names, none can be matched to velkran4.cfg";
    }
    std::string line = path_ + ": " + download::FormName(form) + ", " + Sets(sets_) + ", ";
    if (for_configured_ == 0) return line + "none for a configured satellite";
    line += std::to_string(for_configured_) + " for configured satellites";
    if (dropped_ > 0) line += ", " + std::to_string(dropped_) + " dropped";
    return line;
  }

 private:
  std::string Where(int line) const { return path_ + ":" + std::to_string(line) + ": "; }

  // The configured name `name` stands for, or a note of the near miss it is.
  Wanted* Find(std::string_view name) {
    if (name.empty()) return nullptr;
    std::string key(name);
    auto hit = selection_.exact.find(key);
    if (hit != selection_.exact.end()) {
      ++for_configured_;
      return &selection_.wanted[hit->second];
    }
    std::size_t index = 0;
    if (auto folded = selection_.folded.find(Folded(name)); folded != selection_.folded.end()) {
      index = folded->second;
    } else {
      // "ISS (ZARYA)" for ISS: a configured name as the first word of a longer one.
      std::size_t end = name.find_first_of(" (");
      if (end == std::string_view::npos) return nullptr;
      auto first = selection_.exact.find(std::string(name.substr(0, end)));
      if (first == selection_.exact.end()) return nullptr;
      index = first->second;
    }
    std::vector<std::string>& seen = selection_.wanted[index].near;
    if (seen.size() < kNearShown && std::find(seen.begin(), seen.end(), key) == seen.end()) {
      seen.push_back(key);
    }
    return nullptr;
  }

  void Drop(int line, std::string_view name, std::string_view why) {
    ++dropped_;
    // A reason may quote the download's bytes, which are never let through to a terminal.
    Say(run_, Where(line) + Shown(name) + " dropped: " + Safe(why));
  }

  void Consider(Wanted& w, const std::string& line1, const std::string& line2, int line) {
    std::string why = WhyNotConverting(line1, line2);
    if (!why.empty()) {
      Drop(line, w.name, why);
      return;
    }
    WorkingFields f{};
    DecodeLine1(line1.c_str(), f);
    std::uint32_t year = f.EpochYear + (f.EpochYear < 57 ? 2000 : 1900);
    // The newest epoch wins; on a tie, the set found first.
    if (!w.line1.empty() && (year < w.year || (year == w.year && f.EpochDay <= w.day))) return;
    if (w.line1.empty()) w.order = selection_.found++;
    w.line1 = line1;
    w.line2 = line2;
    w.year = year;
    w.day = f.EpochDay;
  }

  Run& run_;
  Selection& selection_;
  std::string path_;
  std::size_t sets_ = 0;
  std::size_t unnamed_ = 0;
  std::size_t for_configured_ = 0;
  std::size_t dropped_ = 0;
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
  download::Pieces pieces(in);
  std::string_view first = pieces.next();
  while (!first.empty() && IsBlank(first)) first = pieces.next();
  if (first.empty()) {
    Say(run, name + (pieces.failed() ? ": cannot be read: " + std::string(std::strerror(errno))
                                     : ": empty"));
    return;
  }
  const download::Form form = download::FormOf(first);
  // A server's plain-text reply is shown by its first words.
  std::string opening(Trimmed(Trimmed(first.substr(0, first.find('\n'))).substr(0, 60)));
  if (form == download::Form::html) {
    Say(run, name + ": an HTML page, not a download of element sets");
    return;
  }
  pieces.unread();
  SelectionSink sink(run, selection, name.c_str());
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

int FinishSelection(Run& run, const Selection& selection, std::FILE* out) {
  std::vector<const Wanted*> found(selection.found);
  for (const Wanted& w : selection.wanted) {
    if (!w.line1.empty()) {
      found[w.order] = &w;
      continue;
    }
    // When none got a set, the downloads are at fault, as said above; a near miss still tells.
    if (found.empty() && w.near.empty()) continue;
    std::string text = "no set for " + Shown(w.name);
    for (std::size_t i = 0; i < w.near.size(); ++i) {
      text += (i == 0 ? " (names must match exactly: not " : ", not ") + Shown(w.near[i]);
    }
    if (!w.near.empty()) text += ")";
    Say(run, text);
  }
  if (found.empty()) {
    Say(run, "none of the " + std::to_string(selection.wanted.size()) +
                 " configured satellites got a set: nothing is written");
    return 1;
  }
  std::string text;
  for (const Wanted* w : found) text += w->name + '\n' + w->line1 + '\n' + w->line2 + '\n';
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    Say(run, std::string("the element file cannot be written: ") + std::strerror(errno));
    return 1;
  }
  Say(run, std::to_string(found.size()) + " of " + std::to_string(selection.wanted.size()) +
               " configured satellites got a set");
  return 0;
}
