// Fuzzes velkran4 --select over one download in a scratch directory of its own, under a fixed
// velkran4.cfg, then hands what it wrote to a run there: whatever the download, --select writes
// only sets that the run converts. The OMM objects of the download are then written in every
// form, and --select must take the same sets from each. The input is
//   one flag byte: bits 0 to 2 choose how many bytes each read moves, bit 3 gives the download
//     as "-" (standard input) instead of a file, bit 4 stretches "@@LONG@@" (see Stretched),
//     bit 5 puts a velkran4.ids beside velkran4.cfg: the input's text up to its first two NUL
//     bytes, the download being what follows them; bit 6 puts a keps.dat there that a run wrote
//     of sets of five configured satellites, the next five bytes (after velkran4.ids's) choosing
//     each one's epoch or none (see MovedLine1);
//   the download.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "downloads/download.h"
#include "downloads/wanted.h"
#include "driver/command.h"
#include "driver/select.h"
#include "elements/elements.h"
#include "harness.h"
#include "platform/dos_text.h"
#include "scratch.h"
#include "station/element_lines.h"

namespace {

// One configured record: its number and name.
struct Record {
  int number;
  const char* name;
};

// What the run searches (records 1 to 14 of 15 passes), and what it never can: a name of 12
// characters, record 0 and a record numbered past the passes. ISS is configured twice.
const Record kRecords[] = {
    {1, "AO-07"}, {2, "UO-11"},         {3, "FO-29"},   {4, "AO-40"},        {5, "ISS"},
    {6, "ISS"},   {7, "RS-44"},         {8, "SO-50"},   {9, "NOAA-19"},      {10, "SAUDISAT-1C"},
    {11, "HST"},  {12, "LONGNAME-12C"}, {0, "NOAA-15"}, {40, "STARLINK-30"},
};
constexpr int kWantedTotal = 15;  // passes of the loader: the records, and one at the end

std::string Configuration() {
  std::string cfg = "VELKRAN4 Configuration File\r\nCopyright Grelmondavistra 1994\r\n";
  for (const Record& r : kRecords) {
    cfg += std::to_string(r.number) + "\r\n" + r.name + "\r\n";
    cfg += "0\r\n0\r\n1\r\n2\r\n435.850\r\n435.795\r\n2\r\n2\r\n1\r\n145.950\r\n145.900\r\n";
    cfg += "3\r\n1\r\n1\r\n-------------------------\r\n";
  }
  return cfg;
}

// The record numbers a run writes for each name it matches, in its order: every entry of that
// name among records 1 to the passes less one.
std::map<std::string, std::vector<int>> Searched() {
  std::map<std::string, std::vector<int>> names;
  for (const Record& r : kRecords) {
    if (r.number >= 1 && r.number < kWantedTotal && std::strlen(r.name) <= 11) {
      names[r.name].push_back(r.number);
    }
  }
  for (auto& [name, numbers] : names) std::sort(numbers.begin(), numbers.end());
  return names;
}

const std::string kConfiguration = Configuration();
const std::map<std::string, std::vector<int>> kSearched = Searched();

constexpr std::string_view kLong = "@@LONG@@";
constexpr std::size_t kMostStretches = 8;

// "@@LONG@@", a count byte N and a byte C stand for 65408 + N copies of C: lines, rows, keys
// and values on either side of the readers' 64 KiB bounds, which the fuzzer would otherwise
// have to grow one byte at a time. Only the first few stretch; memory stays small.
std::string Stretched(std::string_view in) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t at; done < kMostStretches && (at = in.find(kLong)) != std::string_view::npos &&
                       at + kLong.size() + 2 <= in.size();
       ++done) {
    out.append(in.substr(0, at));
    auto n = static_cast<unsigned char>(in[at + kLong.size()]);
    out.append(std::size_t{65408} + n, in[at + kLong.size() + 1]);
    in.remove_prefix(at + kLong.size() + 2);
  }
  out.append(in);
  return out;
}

// SELECT_FUZZ_SHOW=1: each input's console and element file on standard error, to see why a
// finding breaks a rule.
bool show = false;

// Now for every input, 2024-10-29 00:00 UTC, a day or two after the golden downloads' epochs: which
// set is in force does not change with the day an input is replayed on.
constexpr std::time_t kNow = 1730160000;

// Standard input is the download's file: the real descriptor 0 is libFuzzer's, and stays so.
class select_io : public fuzz::chunk_io {
 public:
  using chunk_io::chunk_io;
  int dup(int fd) override { return io_ops::dup(fd == 0 && stdin_fd >= 0 ? stdin_fd : fd); }
  std::time_t now() override { return kNow; }
  int stdin_fd = -1;
};

// What a FILE* in memory received.
class memory_file {
  // Before `f`, which open_memstream points at them.
  char* text_ = nullptr;
  std::size_t len_ = 0;

 public:
  memory_file() : f(open_memstream(&text_, &len_)) { FUZZ_CHECK(f != nullptr); }
  ~memory_file() {
    if (f) std::fclose(f);
    std::free(text_);
  }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  std::string text() {
    if (f) std::fclose(f);
    f = nullptr;
    return {text_, len_};
  }
  std::FILE* f;
};

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    FUZZ_CHECK(lf != std::string_view::npos);
    lines.push_back(text.substr(0, lf));
    text.remove_prefix(lf + 1);
  }
  return lines;
}

int check_digit(std::string_view line) {
  int sum = 0;
  for (char c : line.substr(0, 68)) {
    if (c >= '0' && c <= '9') sum += c - '0';
    if (c == '-') ++sum;
  }
  return sum % 10;
}

void check_element_line(std::string_view line, char digit) {
  FUZZ_CHECK(line.size() == 69);
  for (char c : line) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
  FUZZ_CHECK(line[0] == digit && line[1] == ' ');
  FUZZ_CHECK(line[68] == '0' + check_digit(line));
}

// The element file: sets of a configured name, each at most once, and its two lines.
std::vector<std::string> check_written(std::string_view out) {
  std::vector<std::string> names;
  std::vector<std::string_view> lines = lines_of(out);
  FUZZ_CHECK(lines.size() % 3 == 0);
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    std::string name(lines[i]);
    FUZZ_CHECK(name.size() <= 11);
    FUZZ_CHECK(kSearched.count(name) == 1);
    FUZZ_CHECK(std::find(names.begin(), names.end(), name) == names.end());
    names.push_back(name);
    check_element_line(lines[i + 1], '1');
    check_element_line(lines[i + 2], '2');
    FUZZ_CHECK(lines[i + 1].substr(2, 5) == lines[i + 2].substr(2, 5));
  }
  return names;
}

// The bytes of the UTF-8 character at `at`, or 1 where none begins there.
std::size_t utf8_size(std::string_view s, std::size_t at) {
  auto b = static_cast<unsigned char>(s[at]);
  std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                  : b >= 0xE0 && b <= 0xEF ? 3
                  : b >= 0xF0 && b <= 0xF4 ? 4
                                           : 1;
  if (at + n > s.size()) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// A C1 control, which some terminals take as they take ESC and a letter: a byte 0x80 to 0x9F
// of no UTF-8 character, or U+0080 to U+009F in UTF-8. The same bytes inside a character of
// UTF-8 above those are text.
bool c1_control(std::string_view s, std::size_t at) {
  auto b = static_cast<unsigned char>(s[at]);
  std::size_t n = utf8_size(s, at);
  if (n == 1) return b >= 0x80 && b <= 0x9F;
  return b == 0xC2 && static_cast<unsigned char>(s[at + 1]) <= 0x9F;
}

// The console: lines of "velkran4: ", no byte that could act on a terminal (bytes of the
// download are shown escaped), and last the count of configured satellites that got a set and
// of those that got keps.dat's.
void check_said(const std::string& said, std::size_t written, std::size_t kept, bool ids_mended) {
  FUZZ_CHECK(!said.empty() && said.back() == '\n');
  for (std::size_t at = 0; at < said.size(); at += utf8_size(said, at)) {
    auto b = static_cast<unsigned char>(said[at]);
    FUZZ_CHECK(said[at] == '\n' || (b >= 0x20 && b != 0x7F));
    FUZZ_CHECK(!c1_control(said, at));
  }
  for (std::string_view line : lines_of(said)) {
    FUZZ_CHECK(line.substr(0, 10) == "velkran4: " ||
               (!ids_mended && line.substr(0, 13) == "velkran4.ids:"));
  }
  std::size_t last = said.rfind('\n', said.size() - 2);
  std::string_view verdict = std::string_view(said).substr(last + 1);
  if (!ids_mended) {
    FUZZ_CHECK(written == 0);
    FUZZ_CHECK(verdict == "velkran4: velkran4.ids must be mended first: nothing is written\n");
    return;
  }
  std::string of = std::to_string(kSearched.size()) + " configured satellites got a set";
  if (written == 0) {
    FUZZ_CHECK(verdict == "velkran4: none of the " + of + ": nothing is written\n");
  } else {
    const std::string own =
        kept == 0 ? "" : ", " + std::to_string(kept) + " of them keps.dat's own";
    FUZZ_CHECK(verdict == "velkran4: " + std::to_string(written) + " of " + of + own + "\n");
  }
}

// A run over what --select wrote converts every set: a record for each configured entry of
// each name, in the element file's order, and no "Line 1/2 not present".
void check_run(select_io& io, const std::vector<std::string>& names) {
  fuzz::captured_run captured(io, fuzz::dev_null);
  const char* const argv[] = {"velkran4", "elements.txt", nullptr};
  int status = Main(*captured.run, 2, argv);
  std::string printed = captured.printed();
  captured.run.reset();
  if (status != 0) std::fprintf(stderr, "the run said: %s\n", printed.c_str());
  FUZZ_CHECK(printed.find(" not present for satellite ") == std::string::npos);
  FUZZ_CHECK(status == 0);
  std::string screen;
  for (const std::string& name : names) {
    for (int number : kSearched.at(name)) {
      std::string num = std::to_string(number);
      screen += "Record Number " + std::string(num.size() < 2 ? 2 - num.size() : 0, ' ') + num +
                " = " + std::string(12 - name.size(), ' ') + name + "\n";
    }
  }
  screen +=
      "The output file KEPS.DAT has been successfully created.\n"
      "The output file ATTS.DAT has been successfully created.\n"
      "The output file RXTX.DAT has been successfully created.\n";
  if (printed != screen) std::fprintf(stderr, "the run said: %s\n", printed.c_str());
  FUZZ_CHECK(printed == screen);
}

// Sets of configured satellites as the golden cases' downloads hold them, for keps.dat (bit 6).
struct KepsSet {
  const char* name;
  const char* line1;
  const char* line2;
};
const KepsSet kKepsSets[] = {
    {"AO-07", "1 07530U 74089B   24301.54812734 -.00000027  00000-0  12346-3 0  9930",
     "2 07530 101.9786 281.4713 0012172 115.3468 244.8944 12.53693416 29529"},
    {"UO-11", "1 14781U 84021B   24301.12045671  .00000941  00000-0  10125-3 0  9954",
     "2 14781  97.6614 259.3582 0009761  37.2146 322.9785 15.10264813 18438"},
    {"ISS", "1 25544U 98067A   24301.77415231  .00021540  00000-0  37918-3 0  9993",
     "2 25544  51.6393 123.8014 0008823  81.2714 278.9012 15.50238756 48094"},
    {"SAUDISAT-1C", "1 A1234U 24001A   24301.50000000  .00000100  00000-0  10000-3 0  9990",
     "2 A1234  97.5000 100.0000 0010000  90.0000 270.0000 15.00000000 12340"},
    {"HST", "1 20580U 90037B   24301.55318460  .00007345  00000-0  26105-3 0  9992",
     "2 20580  28.4700 110.2463 0002308 312.7564  47.2769 15.25987653 76319"},
};
constexpr std::size_t kKepsSetCount = std::size(kKepsSets);
// kNow in line 1's epoch columns.
constexpr std::string_view kNowEpoch = "24303.00000000";

// A set's epoch in days since 1970-01-01, as --select takes it from line 1.
double EpochOf(const std::string& line1) {
  WorkingFields f{};
  DecodeLine1(line1.c_str(), f);
  std::uint32_t year = 0;
  return EpochDays(static_cast<std::int32_t>(f.EpochYear), f.EpochDay, year);
}

std::string WithCheckDigit(std::string line) {
  line[68] = static_cast<char>('0' + check_digit(line));
  return line;
}

// Line 1 with the epoch that `choice` gives it, or empty for no set: in steps of 1e-8 day from
// its own (the golden downloads' sets: a tie), one day before, half a day after (still before now),
// now itself, three days after (after now), 366 days before (in the year before) or one step after.
std::string MovedLine1(std::string line1, std::uint8_t choice) {
  constexpr std::int64_t kDay = 100'000'000;
  constexpr std::int64_t kOffsets[] = {0, 0, -kDay, kDay / 2, 0, 3 * kDay, -366 * kDay, 1};
  choice %= 8;
  if (choice == 0) return {};
  if (choice == 4) return WithCheckDigit(line1.replace(18, kNowEpoch.size(), kNowEpoch));
  int year = EpochYearOf(std::stoi(line1.substr(18, 2)));
  std::int64_t at =
      std::stoll(line1.substr(20, 3)) * kDay + std::stoll(line1.substr(24, 8)) + kOffsets[choice];
  const auto days = [](int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0) ? 366 : 365; };
  for (; at < kDay; at += days(year) * kDay) --year;
  for (; at >= (days(year) + 1) * kDay; ++year) at -= days(year) * kDay;
  char epoch[16];
  (void)std::snprintf(epoch, sizeof epoch, "%02d%03d.%08d", year % 100, static_cast<int>(at / kDay),
                      static_cast<int>(at % kDay));
  return WithCheckDigit(line1.replace(18, 14, epoch));
}

// One set of an element file.
struct Set {
  std::string name, line1, line2;
};

std::vector<Set> sets_of(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  std::vector<Set> sets;
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
    sets.push_back({std::string(lines[i]), std::string(lines[i + 1]), std::string(lines[i + 2])});
  }
  return sets;
}

// keps.dat before --select: as a run wrote it of the sets the input's bytes chose, in their
// order, and lines 5 to 14 of each record, by name.
struct Keps {
  std::vector<Set> sets;
  std::string file;
  std::vector<std::pair<std::string, std::string>> records;
};

// The records of a keps.dat: each one's name (its third line) and lines 5 to 14, CR LF and all.
std::vector<std::pair<std::string, std::string>> records_of(std::string_view keps) {
  std::vector<std::string_view> lines;
  for (std::size_t end; (end = keps.find("\r\n")) != std::string_view::npos;) {
    lines.push_back(keps.substr(0, end + 2));
    keps.remove_prefix(end + 2);
  }
  std::vector<std::pair<std::string, std::string>> records;
  for (std::size_t i = 2; i < lines.size() && lines[i] != "100\r\n"; i += 14) {
    FUZZ_CHECK(i + 14 <= lines.size());
    std::string elements;
    for (std::size_t k = 4; k < 14; ++k) elements += lines[i + k];
    std::string_view name = lines[i + 2];
    records.emplace_back(name.substr(0, name.size() - 2), elements);
  }
  return records;
}

// Writes keps.dat by a run over the sets `choices` give (MovedLine1), one byte a set.
Keps MakeKeps(select_io& io, std::string_view choices) {
  Keps keps;
  std::string elements;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const KepsSet& set = kKepsSets[i];
    std::string line1 = MovedLine1(set.line1, static_cast<std::uint8_t>(choices[i]));
    if (line1.empty()) continue;
    std::string line2 = WithCheckDigit(set.line2);
    elements += std::string(set.name) + "\r\n" + line1 + "\r\n" + line2 + "\r\n";
    keps.sets.push_back({set.name, std::move(line1), std::move(line2)});
  }
  fuzz::put_file("keps-sets.txt", elements);
  {
    fuzz::captured_run captured(io, fuzz::dev_null);
    const char* const argv[] = {"velkran4", "keps-sets.txt", nullptr};
    FUZZ_CHECK(Main(*captured.run, 2, argv) == 0);
  }
  FUZZ_CHECK(unlink("keps-sets.txt") == 0);
  std::optional<std::string> file = fuzz::get_file("keps.dat");
  FUZZ_CHECK(file.has_value());
  keps.file = *file;
  keps.records = records_of(keps.file);
  return keps;
}

// With keps.dat beside the download, --select ends as the download alone makes it end, and
// gives each configured name what the download alone gives it, except where keps.dat has a
// record of the name and the download gives it no set, or one that keps.dat's is to be written
// rather than (InForceRather: the download's wins a tie): there keps.dat's set, where the
// download's would stand, or after the download's sets in keps.dat's order. Returns the names
// that get keps.dat's set.
std::vector<std::string> check_carried(const std::pair<int, std::string>& alone,
                                       const std::pair<int, std::string>& selected,
                                       const Keps& keps) {
  FUZZ_CHECK(selected.first == alone.first);
  if (selected.first != 0) return {};
  const double now = static_cast<double>(kNow) / 86400.0;
  const auto held = [&](const std::string& name) {
    return std::find_if(keps.sets.begin(), keps.sets.end(),
                        [&](const Set& s) { return s.name == name; });
  };
  std::vector<Set> expected;  // empty lines: keps.dat's set
  std::vector<std::string> kept;
  for (const Set& s : sets_of(alone.second)) {
    auto h = held(s.name);
    const bool keep =
        h != keps.sets.end() && InForceRather(EpochOf(h->line1), EpochOf(s.line1), now);
    expected.push_back(keep ? Set{s.name, {}, {}} : s);
    if (keep) kept.push_back(s.name);
  }
  for (const Set& h : keps.sets) {
    if (std::none_of(expected.begin(), expected.end(),
                     [&](const Set& e) { return e.name == h.name; })) {
      expected.push_back({h.name, {}, {}});
      kept.push_back(h.name);
    }
  }
  std::vector<Set> got = sets_of(selected.second);
  FUZZ_CHECK(got.size() == expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    FUZZ_CHECK(got[i].name == expected[i].name);
    if (expected[i].line1.empty()) continue;
    FUZZ_CHECK(got[i].line1 == expected[i].line1 && got[i].line2 == expected[i].line2);
  }
  return kept;
}

// The run over what --select wrote keeps a record of each name that keps.dat had one of, and
// where --select gave a name keps.dat's set, every record of it holds lines 5 to 14 of the old
// one byte for byte.
void check_records(const Keps& old, const std::vector<std::string>& kept) {
  std::optional<std::string> file = fuzz::get_file("keps.dat");
  FUZZ_CHECK(file.has_value());
  const std::vector<std::pair<std::string, std::string>> records = records_of(*file);
  const auto of = [](const std::vector<std::pair<std::string, std::string>>& list,
                     const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.first == name; });
  };
  for (const auto& [name, elements] : old.records) FUZZ_CHECK(of(records, name) != records.end());
  for (const std::string& name : kept) {
    const std::string& before = of(old.records, name)->second;
    for (const auto& [again, elements] : records) FUZZ_CHECK(again != name || elements == before);
  }
}

// The OMM objects that the forms are written from: the first few a download holds whose values
// every form can say alike (printable ASCII, no '[', which KVN takes for a unit's start; short
// enough for any reader), as its reader hands them on.
class Objects : public download::Sink {
 public:
  static constexpr std::size_t kMost = 32;
  static constexpr std::size_t kLongest = 1000;
  void tle(std::string_view, std::string_view, std::string_view, std::int64_t) override {}
  void omm(const download::OmmFields& fields) override {
    bool sayable = list.size() < kMost;
    for (const std::string& v : fields.value) {
      sayable = sayable && v.size() <= kLongest && std::all_of(v.begin(), v.end(), [](char c) {
                  return c >= 0x20 && c <= 0x7E && c != '[';
                });
    }
    if (sayable) list.push_back(fields);
    skipped = skipped || !sayable;
  }
  void dropped(std::int64_t, std::string_view, std::string_view, std::string_view) override {}
  void broken(std::int64_t, std::string_view) override { refused = true; }

  std::vector<download::OmmFields> list;
  bool skipped = false;  // some object is not in `list`
  bool refused = false;  // the download is cut short or malformed: --select takes none of it
};

// Reads the download at `path` as --select does: its form told by its first lines that hold
// more than blanks, then its reader over all of it.
void ReadObjects(platform::io_ops& io, const char* path, Objects& objects) {
  platform::dos_reader in;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !in.open(fd, io) || download::WideText(in) != nullptr) return;
  download::Pieces pieces(in);
  // What is read to tell the form is given again to the reader, as --select does.
  std::vector<download::Pieces::Held> seen;
  std::vector<std::size_t> lines;  // of `seen`, those that hold more than blanks
  for (std::size_t held = 0; lines.size() < 3 && held < 4096;) {
    std::string_view piece = pieces.next();
    if (piece.empty()) break;
    held += piece.size();
    if (piece.find_first_not_of(" \t\n") != std::string_view::npos) lines.push_back(seen.size());
    seen.push_back({std::string(piece), pieces.line(), pieces.full()});
  }
  if (lines.empty()) return;
  auto line = [&](std::size_t i) {
    if (i >= lines.size()) return std::string_view();
    std::string_view text = seen[lines[i]].text;
    return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  };
  const download::Form form = download::FormOf(line(0), line(1), line(2));
  pieces.give_again(std::move(seen));
  switch (form) {
    case download::Form::csv:
      download::ReadCsv(pieces, objects);
      break;
    case download::Form::json:
    case download::Form::tle_json:
      download::ReadJson(pieces, objects);
      break;
    case download::Form::xml:
      download::ReadXml(pieces, objects);
      break;
    case download::Form::kvn:
      download::ReadKvn(pieces, objects);
      break;
    default:
      break;  // 3LE text, or no sets
  }
}

// An object's values, key by key; an empty value is none, in every form.
template <typename Each>
void ValuesOf(const download::OmmFields& f, Each each) {
  for (int k = 0; k < download::kOmmKeys; ++k) {
    if (f.given[k] && !f.value[k].empty()) each(download::kOmmKeyNames[k], f.value[k]);
  }
}

std::string Escaped(std::string_view text, std::string_view special,
                    const std::string_view* replacements) {
  std::string out;
  for (char c : text) {
    std::size_t at = special.find(c);
    if (at == std::string_view::npos) {
      out += c;
    } else {
      out += replacements[at];
    }
  }
  return out;
}

std::string AsCsv(const std::vector<download::OmmFields>& objects) {
  std::string out;
  for (int k = 0; k < download::kOmmKeys; ++k) {
    out += (k == 0 ? "" : ",") + std::string(download::kOmmKeyNames[k]);
  }
  out += "\r\n";
  static constexpr std::string_view kQuote[] = {"\"\""};
  for (const download::OmmFields& f : objects) {
    for (int k = 0; k < download::kOmmKeys; ++k) {
      if (k > 0) out += ',';
      if (f.given[k] && !f.value[k].empty()) out += '"' + Escaped(f.value[k], "\"", kQuote) + '"';
    }
    out += "\r\n";
  }
  return out;
}

std::string AsJson(const std::vector<download::OmmFields>& objects) {
  static constexpr std::string_view kEscapes[] = {"\\\"", "\\\\"};
  std::string out = "[";
  for (const download::OmmFields& f : objects) {
    out += out.size() == 1 ? "{" : ",\n{";
    bool first = true;
    ValuesOf(f, [&](std::string_view key, const std::string& value) {
      out += (first ? "\"" : ", \"") + std::string(key) + "\": \"" +
             Escaped(value, "\"\\", kEscapes) + '"';
      first = false;
    });
    out += '}';
  }
  return out + "]\n";
}

std::string AsXml(const std::vector<download::OmmFields>& objects) {
  static constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;"};
  auto tags = [](const download::OmmFields& f, int from, int to) {
    std::string out;
    for (int k = from; k < to; ++k) {
      if (!f.given[k] || f.value[k].empty()) continue;
      std::string key(download::kOmmKeyNames[k]);
      out += "<" + key + ">" + Escaped(f.value[k], "&<>", kEntities) + "</" + key + ">";
    }
    return out;
  };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ndm>\n";
  for (const download::OmmFields& f : objects) {
    out += "<omm><header/><body><segment><metadata>" + tags(f, 0, download::EPOCH) +
           "</metadata><data><meanElements>" + tags(f, download::EPOCH, download::EPHEMERIS_TYPE) +
           "</meanElements><tleParameters>" +
           tags(f, download::EPHEMERIS_TYPE, download::kOmmKeys) +
           "</tleParameters></data></segment></body></omm>\n";
  }
  return out + "</ndm>\n";
}

std::string AsKvn(const std::vector<download::OmmFields>& objects) {
  std::string out;
  for (const download::OmmFields& f : objects) {
    out += "CCSDS_OMM_VERS = 2.0\n";
    ValuesOf(f, [&](std::string_view key, const std::string& value) {
      out += std::string(key) + " = " + value + "\n";
    });
    out += '\n';
  }
  return out;
}

// 3LE text: each object's name and the two lines the converter makes of its values. Empty
// where that would not be the same objects: an object that has no such lines (--select drops
// it, but it still counts among the objects a part of a name finds), or a name that would not
// read back as itself (none, Space-Track's "0 " in front, what looks like an element line).
std::string AsTle(const std::vector<download::OmmFields>& objects) {
  std::string out;
  for (const download::OmmFields& f : objects) {
    const std::string& name = f.value[download::OBJECT_NAME];
    std::string line1, line2;
    if (name.empty() || name.starts_with("0 ") || name.starts_with("1 ") ||
        name.starts_with("2 ") || !download::OmmToLines(f, line1, line2).empty()) {
      return {};
    }
    out += name + "\n" + line1 + "\n" + line2 + "\n";
  }
  return out;
}

// What --select makes of the download at `path`: its status and the element file.
std::pair<int, std::string> Selected(platform::io_ops& io, const char* path) {
  memory_file out;
  fuzz::captured_run captured(io, fuzz::dev_null);
  const char* const downloads[] = {path};
  int status = SelectRun(*captured.run, out.f, 1, downloads);
  return {status, out.text()};
}

// The same objects in every form: --select takes the same sets from each, and from the
// download itself where every object of it was written.
void check_forms(platform::io_ops& io, const std::pair<int, std::string>& selected) {
  Objects objects;
  ReadObjects(io, "gp.download", objects);
  if (objects.list.empty()) return;
  const std::string forms[] = {AsCsv(objects.list), AsJson(objects.list), AsXml(objects.list),
                               AsKvn(objects.list), AsTle(objects.list)};
  const char* const names[] = {"gp.csv", "gp.json", "gp.xml", "gp.kvn", "gp.tle"};
  std::pair<int, std::string> first;
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    if (forms[i].empty()) continue;
    fuzz::put_file(names[i], forms[i]);
    std::pair<int, std::string> got = Selected(io, names[i]);
    if (show) {
      std::fprintf(stderr, "-- %s:\n%s-- selected:\n%s--\n", names[i], forms[i].c_str(),
                   got.second.c_str());
    }
    if (i == 0) first = got;
    if (got != first) std::fprintf(stderr, "%s and %s select otherwise\n", names[0], names[i]);
    FUZZ_CHECK(got == first);
  }
  // A download refused whole selects nothing, whatever the objects before its fault select.
  if (!objects.skipped && !objects.refused) FUZZ_CHECK(selected == first);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch("select");
  const char* shown = std::getenv("SELECT_FUZZ_SHOW");
  show = shown != nullptr && *shown != '\0' && *shown != '0';
  FUZZ_CHECK(EpochOf(MovedLine1(kKepsSets[0].line1, 4)) == static_cast<double>(kNow) / 86400.0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const bool from_stdin = (flags & 8) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string ids;
  const bool with_ids = (flags & 32) != 0;
  if (with_ids) {
    std::size_t end = rest.find(std::string_view("\0\0", 2));
    ids = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  std::string_view keps_choices;
  const bool with_keps = (flags & 64) != 0;
  if (with_keps) {
    keps_choices = rest.substr(0, std::min(rest.size(), kKepsSetCount));
    rest.remove_prefix(keps_choices.size());
  }
  const std::string download = (flags & 16) != 0 ? Stretched(rest) : std::string(rest);
  select_io io(fuzz::chunk_size(flags & 7));

  fuzz::enter_empty_scratch();
  fuzz::put_file("velkran4.cfg", kConfiguration);
  fuzz::put_file("gp.download", download);
  if (with_ids) fuzz::put_file("velkran4.ids", ids);
  // What --select makes of the download alone, then keps.dat beside it.
  std::pair<int, std::string> alone;
  Keps keps;
  if (with_keps) {
    alone = Selected(io, "gp.download");
    keps = MakeKeps(io, keps_choices);
  }
  if (from_stdin) {
    io.stdin_fd = open("gp.download", O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(io.stdin_fd >= 0);
  }

  memory_file out;
  fuzz::captured_run captured(io, fuzz::dev_null);
  const char* const downloads[] = {from_stdin ? "-" : "gp.download"};
  int status = SelectRun(*captured.run, out.f, 1, downloads);
  FUZZ_CHECK(captured.run->total == kWantedTotal);
  std::string said = captured.printed();
  captured.run.reset();
  std::string written = out.text();
  if (io.stdin_fd >= 0) close(io.stdin_fd);
  io.stdin_fd = -1;

  if (show) {
    std::fprintf(stderr, "--select: status %d\n%s-- written:\n%s--\n", status, said.c_str(),
                 written.c_str());
  }
  FUZZ_CHECK(status == 0 || status == 1);
  FUZZ_CHECK((status == 0) == !written.empty());
  std::vector<std::string> names = check_written(written);
  std::vector<std::string> kept;
  if (with_keps) {
    FUZZ_CHECK(fuzz::get_file("keps.dat") == keps.file);  // --select writes no file
    kept = check_carried(alone, {status, written}, keps);
  }
  // Only an error of velkran4.ids begins a line otherwise than "velkran4: ".
  const bool ids_mended =
      said.rfind("velkran4.ids:", 0) != 0 && said.find("\nvelkran4.ids:") == std::string::npos;
  check_said(said, names.size(), kept.size(), ids_mended);
  if (status == 0) {
    fuzz::put_file("elements.txt", written);
    check_run(io, names);
    if (with_keps) check_records(keps, kept);
  }
  // The forms are selected from beside the keps.dat that the download was, not the run's.
  if (with_keps) {
    fuzz::put_file("keps.dat", keps.file);
  } else {
    unlink("keps.dat");
  }
  check_forms(io, {status, written});
  FUZZ_CHECK(fchdir(fuzz::home_fd) == 0);
  return 0;
}
