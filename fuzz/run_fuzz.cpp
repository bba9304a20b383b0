// Fuzzes a whole run in a scratch directory of its own: velkran4.cfg and the element file come
// from one input, earlier data files stand there, and after the run every rule that holds
// whatever the input must hold. The input is
//   one flag byte: bit 0 puts a correct header in front of the configuration, bit 1 leaves
//     the earlier data files out, bits 2 to 4 choose how many bytes each read and write moves,
//     bit 5 makes the console a terminal;
//   the configuration file, up to the first "@@ELEMENTS@@" (all the rest, if there is none);
//   the element file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/command.h"
#include "harness.h"
#include "reference.h"
#include "scratch.h"

namespace {

using fuzz::get_file;

constexpr std::string_view kSplit = "@@ELEMENTS@@";
constexpr std::string_view kHeader =
    "VELKRAN4 Configuration File\r\nCopyright Grelmondavistra 1994\r\n";

struct DataFile {
  const char* name;
  const char* kind;
  std::size_t lines;  // a record's
  const char* old;    // what the earlier copy holds
};
const DataFile kDataFiles[] = {
    {"keps.dat", "2", 14, "2\r\n101\r\n7\r\nY\r\nOLD-1\r\nY\r\n100\r\n"},
    {"atts.dat", "3", 4, "3\r\n101\r\n7\r\nY\r\n0\r\n0\r\n100\r\n"},
    {"rxtx.dat", "4", 14, "4\r\n101\r\n100"},  // no last line end: any bytes must survive
};

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The file's lines without their CR LF; every line must have one, and no line holds a lone CR,
// a lone LF or a NUL.
std::vector<std::string_view> crlf_lines(std::string_view text) {
  FUZZ_CHECK(ends_with(text, "\r\n"));
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    FUZZ_CHECK(lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r');
    std::string_view line = text.substr(0, lf - 1);
    FUZZ_CHECK(line.find('\r') == std::string_view::npos);
    lines.push_back(line);
    text.remove_prefix(lf + 1);
  }
  return lines;
}

void check_written(const ref::table& cfg, const std::string& printed) {
  std::vector<std::string_view> first_lines[3];
  std::vector<std::string_view> keps_names;
  std::string files[3];
  std::size_t records = 0;
  for (int f = 0; f < 3; ++f) {
    const DataFile& d = kDataFiles[f];
    auto text = get_file(d.name);
    FUZZ_CHECK(text.has_value());
    files[f] = *text;
    std::vector<std::string_view> lines = crlf_lines(files[f]);
    FUZZ_CHECK(lines.size() >= 3);
    FUZZ_CHECK(lines[0] == d.kind && lines[1] == "101" && lines.back() == "100");
    FUZZ_CHECK((lines.size() - 3) % d.lines == 0);
    std::size_t n = (lines.size() - 3) / d.lines;
    if (f == 0) records = n;
    FUZZ_CHECK(n == records);
    for (std::size_t r = 0; r < n; ++r) {
      const std::string_view* rec = &lines[2 + r * d.lines];
      first_lines[f].push_back(rec[0]);
      FUZZ_CHECK(rec[1] == "Y");
      if (f == 0) {
        FUZZ_CHECK(rec[3] == "Y");
        // The name line as read: one of the names the configuration gave.
        FUZZ_CHECK(std::find(cfg.names.begin(), cfg.names.end(), rec[2]) != cfg.names.end());
        keps_names.push_back(rec[2]);
      }
    }
  }
  for (std::size_t r = 0; r < records; ++r) {
    std::string_view num = first_lines[0][r];
    FUZZ_CHECK(first_lines[1][r] == num && first_lines[2][r] == num);
    // A configured record number, of an entry that the search visits.
    std::string text(num);
    const char* p = text.c_str();
    std::int32_t v = 0;
    FUZZ_CHECK(ref::long_conv(p, 0, v) && *p == '\0' && std::to_string(v) == num);
    FUZZ_CHECK(v >= 1 && v < cfg.total);
    FUZZ_CHECK(std::find(cfg.numbers.begin(), cfg.numbers.end(), v) != cfg.numbers.end());
  }
  // The screen: what loading printed, a progress line per record, the completion messages.
  std::string screen = cfg.printed;
  for (std::size_t r = 0; r < records; ++r) {
    std::string num(first_lines[0][r]);
    std::string name(keps_names[r]);
    name += '\n';
    screen += "Record Number " + std::string(num.size() < 2 ? 2 - num.size() : 0, ' ') + num +
              " = " + std::string(name.size() < 13 ? 13 - name.size() : 0, ' ') + name;
  }
  screen +=
      "The output file KEPS.DAT has been successfully created.\n"
      "The output file ATTS.DAT has been successfully created.\n"
      "The output file RXTX.DAT has been successfully created.\n";
  FUZZ_CHECK(printed == screen);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch("fuzz");
  return 0;
}

// On a terminal the screen is cleared, as the program's own doing, and no byte of the element
// file that is shown acts on it: the name line in a "not present" message is escaped.
void on_terminal(int status, std::string& printed) {
  constexpr std::string_view kClear = "\033[H\033[2J";
  for (std::size_t at; (at = printed.find(kClear)) != std::string::npos;) {
    printed.erase(at, kClear.size());
  }
  if (status != 255) return;
  std::size_t name = printed.find(" not present for satellite ");
  FUZZ_CHECK(name != std::string::npos);
  for (char c : std::string_view(printed).substr(name)) {
    auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(c == '\n' || (b >= 0x20 && b != 0x7F && (b < 0x80 || b > 0x9F)));
  }
}

// The dry run over the same files says what the run just did, and changes nothing: it would
// succeed exactly when the run did, with as many records as the run showed progress lines, or
// end with the run's status; and a byte of a file never reaches its output unescaped.
void check_dry_run(platform::io_ops& io, int status, const std::string& printed) {
  std::vector<std::pair<std::string, std::optional<std::string>>> before;
  for (const std::string& name : fuzz::listing()) before.emplace_back(name, get_file(name.c_str()));
  fuzz::captured_run captured(io, fuzz::dev_null);
  const char* const argv[] = {"velkran4", "--check", "elements.txt", nullptr};
  int verdict = Main(*captured.run, 3, argv);
  std::string said = captured.printed();
  captured.run.reset();
  std::vector<std::pair<std::string, std::optional<std::string>>> after;
  for (const std::string& name : fuzz::listing()) after.emplace_back(name, get_file(name.c_str()));
  FUZZ_CHECK(after == before);

  FUZZ_CHECK(verdict == 0 || verdict == 1 || verdict == 2);
  FUZZ_CHECK(said.size() > 1 && said.back() == '\n');
  for (char c : said) {
    auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(c == '\n' || (b >= 0x20 && b != 0x7F && (b < 0x80 || b > 0x9F)));
  }
  std::size_t last = said.rfind('\n', said.size() - 2);
  std::string verdict_line = said.substr(last == std::string::npos ? 0 : last + 1);
  // A run that succeeded on a file without sets would leave the station without elements:
  // the dry run fails it. Where the run wrote records, keps.dat holds them now, so a dry run
  // after it meets no other reason to fail.
  const bool no_sets = verdict_line ==
                       "velkran4: the element file holds no set: the run would leave data files "
                       "without records\n";
  // A velkran4.cfg whose records are out of step is refused, whatever the run makes of it.
  const bool out_of_step = said.find(": error: out of step from here: ") != std::string::npos;
  FUZZ_CHECK((verdict == 1) == (status != 0 || no_sets || out_of_step));
  // Every finding on a line of its own, short enough to read.
  for (std::size_t at = 0; at < last + 1 && last != std::string::npos;) {
    std::size_t end = said.find('\n', at);
    FUZZ_CHECK(end - at < 160);
    at = end + 1;
  }
  if (no_sets) {
    FUZZ_CHECK(status == 0 && printed.find("Record Number ") == std::string::npos);
  } else if (status == 0) {
    std::size_t records = 0;
    for (std::size_t at = printed.find("Record Number "); at != std::string::npos;
         at = printed.find("Record Number ", at + 1)) {
      ++records;
    }
    std::string want = records == 0 ? "velkran4: the run would succeed and write no record\n"
                                    : "velkran4: the run would succeed and write " +
                                          std::to_string(records) +
                                          (records == 1 ? " record: " : " records: ");
    FUZZ_CHECK(verdict_line.compare(0, want.size(), want) == 0);
  } else {
    std::string want = " and status " + std::to_string(status) + "\n";
    FUZZ_CHECK(verdict_line.size() > want.size() &&
               verdict_line.compare(verdict_line.size() - want.size(), want.size(), want) == 0);
  }
}

// What one run left: its status, what it printed, and the three data files (absent: none).
struct Outcome {
  int status = 0;
  std::string printed;
  std::optional<std::string> files[3];
};

// A run over these two files in the emptied scratch directory, the earlier data files beside
// them where `old_files`; the scratch directory is left as the run left it.
Outcome RunOver(platform::io_ops& io, const std::string& cfg, std::string_view elements,
                bool old_files, bool terminal) {
  fuzz::enter_empty_scratch();
  fuzz::put_file("velkran4.cfg", cfg);
  fuzz::put_file("elements.txt", elements);
  if (old_files) {
    for (const DataFile& d : kDataFiles) fuzz::put_file(d.name, d.old);
  }
  fuzz::captured_run captured(io, fuzz::dev_null);
  auto& run = captured.run;
  if (terminal) run->console.terminal = 1;
  const char* const argv[] = {"velkran4", "elements.txt", nullptr};
  Outcome out;
  out.status = Main(*run, 2, argv);
  out.printed = captured.printed();
  run.reset();
  for (int f = 0; f < 3; ++f) out.files[f] = get_file(kDataFiles[f].name);
  return out;
}

bool same(const Outcome& a, const Outcome& b) {
  return a.status == b.status && a.printed == b.printed &&
         std::equal(std::begin(a.files), std::end(a.files), std::begin(b.files));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const bool add_header = flags & 1;
  const bool old_files = !(flags & 2);
  const bool terminal = (flags & 32) != 0;
  fuzz::chunk_io io(fuzz::chunk_size(static_cast<std::uint8_t>(flags >> 2)));
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t split = rest.find(kSplit);
  std::string cfg(add_header ? kHeader : "");
  cfg += rest.substr(0, split);
  std::string_view elements =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + kSplit.size());

  const Outcome outcome = RunOver(io, cfg, elements, old_files, terminal);
  const int status = outcome.status;
  std::string printed = outcome.printed;
  if (terminal) on_terminal(status, printed);

  auto table = std::make_unique<ref::table>();
  ref::load(cfg, *table);

  FUZZ_CHECK(status == 0 || status == 1 || status == 255);
  // Nothing but the inputs and the data files; never a temporary file.
  std::set<std::string> want = {"velkran4.cfg", "elements.txt"};
  if (old_files || status == 0) {
    for (const DataFile& d : kDataFiles) want.insert(d.name);
  }
  FUZZ_CHECK(fuzz::listing() == want);
  // Of the files' own, only the header can make a run over these files end with status 1.
  FUZZ_CHECK((status == 1) == !table->header_ok);
  if (status == 0) {
    check_written(*table, printed);
  } else {
    if (old_files) {
      for (const DataFile& d : kDataFiles) FUZZ_CHECK(get_file(d.name) == d.old);
    }
    if (status == 1) FUZZ_CHECK(printed == "\nIncorrect Configuration Header\n");
    if (status == 255) {
      FUZZ_CHECK(printed.find("Line 1 not present for satellite ") != std::string::npos ||
                 printed.find("Line 2 not present for satellite ") != std::string::npos);
    }
  }
  check_dry_run(io, status, printed);
  // A UTF-8 byte-order mark before the element file's first line is no part of it: the run
  // goes as it goes over the file without the mark. Only the one mark: a second one after it
  // is the first line's own, as it would be the run's without the first.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (elements.starts_with(kMark) && !elements.substr(kMark.size()).starts_with(kMark)) {
    FUZZ_CHECK(same(RunOver(io, cfg, elements.substr(kMark.size()), old_files, terminal), outcome));
  }
  FUZZ_CHECK(fchdir(fuzz::home_fd) == 0);
  return 0;
}
