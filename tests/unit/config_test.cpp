// LoadSatTable over small velkran4.cfg texts: the header check, how many passes the record loop
// makes (which bounds the later search), what each entry holds, and what is printed.
#include "config/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

const std::string kHeader = "VELKRAN4 Configuration File\nCopyright Grelmondavistra 1994\n";
const std::string kWrongHeader = "\nIncorrect Configuration Header\n";
const std::string kCannotRead = "Cannot open input Configuration File <VELKRAN4.CFG>\n";
const std::string kWarning =
    "\nWARNING !!!\n"
    "Your VELKRAN4.CFG File has more than 99 entries. \n"
    "Only the first 99 will be entered\n"
    "Press any key to continue\n"
    "\n\n";

bool IsFrequencyLine(int k) { return k == 7 || k == 8 || k == 12 || k == 13; }

// Record line k of a record made from `seed`: 1000 seed + k, the frequencies with a half added
// (exact in binary), so every field of every record is told apart and a value that lands in the
// wrong field shows.
std::string Value(long seed, int k) {
  std::string v = std::to_string(seed * 1000 + k);
  return IsFrequencyLine(k) ? v + ".5" : v;
}

using Changes = std::vector<std::pair<int, std::string>>;

// The 17 lines of a record numbered `n` named "SAT<seed>", each line changed as `changes` say.
std::string Record(long n, long seed, const Changes& changes = {}) {
  std::string lines[17];
  lines[0] = std::to_string(n);
  lines[1] = "SAT" + std::to_string(seed);
  for (int k = 3; k <= 17; ++k) lines[k - 1] = Value(seed, k);
  for (const auto& [k, text] : changes) lines[k - 1] = text;
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}
std::string Record(long n, const Changes& changes = {}) { return Record(n, n, changes); }

std::string Records(long first, long last) {
  std::string text;
  for (long n = first; n <= last; ++n) text += Record(n);
  return text;
}

// What Record(n, seed) leaves in its entry.
sat_rec Entry(long n, long seed) {
  auto v = [seed](int k) { return static_cast<std::uint32_t>(seed * 1000 + k); };
  auto f = [seed](int k) { return static_cast<double>(seed * 1000 + k) + 0.5; };
  sat_rec e{};
  e.rec_num = static_cast<std::int16_t>(n);
  ("SAT" + std::to_string(seed) + "\n").copy(e.rec_name, sizeof e.rec_name - 1);
  e.ALon = v(3);
  e.ALat = v(4);
  e.AOSMode = v(5);
  e.TransMode = v(6);
  e.RX1Freq = f(7);
  e.RX2Freq = f(8);
  e.RXMode = static_cast<std::uint16_t>(v(9));
  e.RXAddress = static_cast<std::uint16_t>(v(10));
  e.RXDoppler = static_cast<std::uint16_t>(v(11));
  e.TX1Freq = f(12);
  e.TX2Freq = f(13);
  e.TXMode = v(14);
  e.TXAddress = v(15);
  e.TXDoppler = v(16);
  return e;
}
sat_rec Entry(long n) { return Entry(n, n); }

template <typename F>
sat_rec Changed(sat_rec e, F change) {
  change(e);
  return e;
}

sat_rec Named(sat_rec e, const char* rec_name) {
  std::snprintf(e.rec_name, sizeof e.rec_name, "%s", rec_name);
  return e;
}

// The entry a pass over nothing but empty lines leaves: number 0, a name of a lone line end.
sat_rec BlankEntry() {
  sat_rec e{};
  e.rec_name[0] = '\n';
  return e;
}

using Want = std::vector<std::pair<int, sat_rec>>;

Want Range(int first, int last) {
  Want want;
  for (int n = first; n <= last; ++n) want.emplace_back(n, Entry(n));
  return want;
}

void ExpectEntry(const sat_rec& got, const sat_rec& want) {
  EXPECT_EQ(got.rec_num, want.rec_num);
  EXPECT_STREQ(got.rec_name, want.rec_name);
  EXPECT_EQ(got.ALon, want.ALon);
  EXPECT_EQ(got.ALat, want.ALat);
  EXPECT_EQ(got.AOSMode, want.AOSMode);
  EXPECT_EQ(got.TransMode, want.TransMode);
  EXPECT_EQ(got.RX1Freq, want.RX1Freq);
  EXPECT_EQ(got.RX2Freq, want.RX2Freq);
  EXPECT_EQ(got.RXMode, want.RXMode);
  EXPECT_EQ(got.RXAddress, want.RXAddress);
  EXPECT_EQ(got.RXDoppler, want.RXDoppler);
  EXPECT_EQ(got.TX1Freq, want.TX1Freq);
  EXPECT_EQ(got.TX2Freq, want.TX2Freq);
  EXPECT_EQ(got.TXMode, want.TXMode);
  EXPECT_EQ(got.TXAddress, want.TXAddress);
  EXPECT_EQ(got.TXDoppler, want.TXDoppler);
}

void ExpectEntries(const Run& run, const Want& want, const std::vector<int>& empty) {
  for (const auto& [index, entry] : want) {
    SCOPED_TRACE("entry " + std::to_string(index));
    ExpectEntry(run.sat_rec_array[index], entry);
  }
  for (int index : empty) {
    SCOPED_TRACE("entry " + std::to_string(index) + ", which no record fills");
    ExpectEntry(run.sat_rec_array[index], sat_rec{});
  }
}

std::string WithoutFinalLineEnd(std::string text) {
  text.pop_back();
  return text;
}

std::string WithoutLastLine(std::string text) {
  text.pop_back();
  return text.substr(0, text.rfind('\n') + 1);
}

std::string DosLineEnds(const std::string& text) {
  std::string dos;
  for (char c : text) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return dos;
}

// Hands over the first `good` bytes of the file, then fails as a bad sector would.
class FailingRead : public platform::io_ops {
 public:
  explicit FailingRead(std::size_t good) : left_(good) {}
  ssize_t read(int fd, void* buf, std::size_t n) override {
    if (left_ == 0) {
      errno = EIO;
      return -1;
    }
    ssize_t got = io_ops::read(fd, buf, n < left_ ? n : left_);
    if (got > 0) left_ -= static_cast<std::size_t>(got);
    return got;
  }

 private:
  std::size_t left_;
};

struct Loaded {
  std::unique_ptr<Run> run = std::make_unique<Run>();
  std::optional<RunEnd> end;
  std::string printed;
  std::string unread;  // what the loader left of standard input
};

// Runs the loader on `cfg` as the file's whole content, standard input giving `keys` and then
// its end, and the console going to a string: no test touches a terminal.
Loaded Load(const std::string& cfg, const std::string& keys = "k", platform::io_ops* io = nullptr,
            bool selecting = false) {
  Loaded l;
  Run& run = *l.run;
  if (io) run.io = io;
  run.selecting = selecting;

  int fd = support::file_holding(cfg);
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(run.files.cfgfile.open(fd, *run.io));

  int in[2];
  EXPECT_TRUE(support::make_pipe(in));
  EXPECT_TRUE(support::write_all(in[1], keys));
  support::close_fd(in[1]);
  run.console.in_fd = in[0];

  {
    support::captured_output out;
    run.console.out = out.file();
    try {
      LoadSatTable(run);
    } catch (const RunEnd& end) {
      l.end = end;
    }
    run.console.out = stdout;
    l.printed = out.text();
  }

  l.unread = support::read_rest(in[0]);
  support::close_fd(in[0]);
  return l;
}

struct CountCase {
  const char* why;
  std::string cfg;
  std::int16_t total;
  Want want;
  std::vector<int> empty;
  std::string printed = "";
  std::string keys = "k";
};

TEST(LoadSatTable, PassesAndEntries) {
  // clang-format off
  const CountCase cases[] = {
      // the pass after the last line end reads nothing, converts nothing and changes nothing
      {"header only, each line ending", kHeader, 1, {{0, BlankEntry()}}, {1}},
      {"header only, the second line unended", WithoutFinalLineEnd(kHeader), 0, {}, {0, 1}},
      {"99 records, the last line ending", kHeader + Records(1, 99), 100, Range(1, 99), {0}},
      // the last record is stored, but lies outside the search from now on
      {"99 records, the last line unended", kHeader + WithoutFinalLineEnd(Records(1, 99)), 99,
       Range(1, 99), {0}},
      {"the last record without its 17th line",
       kHeader + Records(1, 2) + WithoutLastLine(Record(3)), 3, Range(1, 3), {0, 4}},
      // Ctrl-Z ends the file though a record follows it
      {"Ctrl-Z after the last line end", kHeader + Records(1, 2) + "\x1a" + Record(3), 3,
       Range(1, 2), {0, 3}},
      {"CR LF line ends", DosLineEnds(kHeader + Records(1, 2)), 3, Range(1, 2), {0, 3}},
      // the number chooses the entry: 1 and 2 are searched, and hold nothing
      {"records 5 and 6 only", kHeader + Records(5, 6), 3, Range(5, 6), {0, 1, 2, 3, 4, 7}},
      // the one key is taken, and only when warned
      {"records 0 to 99, a key given", kHeader + Records(0, 99), 100, Range(0, 99), {}, kWarning,
       "k"},
      {"records 0 to 99, standard input at its end", kHeader + Records(0, 99), 100, Range(0, 99),
       {}, kWarning, ""},
      {"records 0 to 99, two keys given", kHeader + Records(0, 99), 100, Range(0, 99), {},
       kWarning, "kx"},
      // 32769 passes: a 16-bit count that wrapped would fall below 100 and skip the warning
      {"32769 passes of empty lines", kHeader + std::string(17 * 32768, '\n'), 100,
       {{0, BlankEntry()}}, {1}, kWarning},
  };
  // clang-format on
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    Loaded l = Load(t.cfg, t.keys);
    ASSERT_FALSE(l.end) << l.end->message;
    EXPECT_EQ(l.run->total, t.total);
    EXPECT_EQ(l.printed, t.printed);
    const bool warned = !t.printed.empty();
    EXPECT_EQ(l.unread, warned && !t.keys.empty() ? t.keys.substr(1) : t.keys);
    EXPECT_FALSE(l.run->files.cfgfile.is_open());
    ExpectEntries(*l.run, t.want, t.empty);
  }
}

struct HeaderCase {
  const char* why;
  std::string header;
  bool accepted;
};

TEST(LoadSatTable, Header) {
  const std::string line_1 = "VELKRAN4 Configuration File";
  const std::string line_2 = "Copyright Grelmondavistra 1994\n";
  // clang-format off
  const HeaderCase cases[] = {
      {"the two lines as written", kHeader, true},
      {"a version note after the 27 characters", line_1 + " V2.1 (tower 3)\n" + line_2, true},
      {"a note after the 30 characters", line_1 + "\nCopyright Grelmondavistra 1994-96\n", true},
      {"CR LF line ends", DosLineEnds(kHeader), true},
      // 79 characters with the line end are the most one read takes
      {"a first line of 79 characters", line_1 + std::string(51, '.') + "\n" + line_2, true},
      // the 80th character starts the second line, which then is no copyright line
      {"a first line of 80 characters", line_1 + std::string(52, '.') + "\n" + line_2, false},
      {"an empty file", "", false},
      {"the first line in lower case", "velkran4 configuration file\n" + line_2, false},
      {"the second line in lower case", line_1 + "\ncopyright grelmondavistra 1994\n", false},
      {"the first line cut short", "VELKRAN4 Configuration Fil\n" + line_2, false},
      {"the second line cut short", line_1 + "\nCopyright Grelmondavistra 199\n", false},
      {"no second line", line_1 + "\n", false},
      {"the lines swapped", line_2 + line_1 + "\n", false},
  };
  // clang-format on
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    Loaded l = Load(t.header + Record(1));
    if (t.accepted) {
      ASSERT_FALSE(l.end) << l.end->message;
      EXPECT_EQ(l.run->total, 2);
      ExpectEntries(*l.run, {{1, Entry(1)}}, {});
    } else {
      ASSERT_TRUE(l.end);
      EXPECT_EQ(l.end->status, 1);
      EXPECT_EQ(l.end->message, kWrongHeader);
      EXPECT_EQ(l.run->total, 0);
      ExpectEntries(*l.run, {}, {0, 1});
    }
    EXPECT_EQ(l.printed, "");
  }
}

struct StepCase {
  const char* why;
  std::string cfg;
  std::string said;  // by --select, which then writes nothing; empty: the file is taken
};

// --select refuses a file whose records are out of step, or whose header is wrong, saying where
// as a dry run does; the run itself takes every one of them as it always has.
TEST(LoadSatTable, OutOfStepOrWrongHeaderRefusedBySelect) {
  const std::string mend = "velkran4: velkran4.cfg must be mended first: nothing is written\n";
  const std::string fix = ": give each record its 17 lines\n";
  std::string long_line = Record(2, {{7, std::string(80, '1')}});
  // clang-format off
  const StepCase cases[] = {
      {"three records in step", kHeader + Records(1, 3), ""},
      {"a value line left out of record 2", kHeader + Record(1) + WithoutLastLine(Record(2)) +
       Record(3),
       "velkran4.cfg:37: error: out of step from here: record 2 (line 20 on) lacks a line: every "
       "later record is read shifted\nvelkran4.cfg:37: note: this record's number line reads "
       "\"SAT3\" and its name line \"3003\"" + fix},
      {"a line too many in record 2", kHeader + Record(1) + Record(2) + "extra\n" + Record(3),
       "velkran4.cfg:37: error: out of step from here: record 2 (line 20 on) has a line too many: "
       "every later record is read shifted\nvelkran4.cfg:37: note: this record's number line "
       "reads \"extra\" and its name line \"3\"" + fix},
      {"a line too many after the header", kHeader + "\n" + Records(1, 2),
       "velkran4.cfg:3: error: out of step from here: a line too many stands after the header: "
       "every later record is read shifted\nvelkran4.cfg:3: note: this record's number line "
       "reads \"\" and its name line \"1\"" + fix},
      {"a line over 78 characters, read as two", kHeader + Record(1) + long_line + Record(3),
       "velkran4.cfg:36: error: out of step from here: record 2 (line 20 on) has a line too many: "
       "every later record is read shifted\nvelkran4.cfg:36: note: this record's number line "
       "reads \"2017\" and its name line \"3\"" + fix},
      // each alone is the station's own choice, which the run has always taken
      {"a record number that is no number", kHeader + Record(1) + Record(2, {{1, "two"}}), ""},
      {"a name of digits", kHeader + Record(1, {{2, "2024"}}) + Record(2), ""},
      {"a name of digits, and ALon empty", kHeader + Record(1, {{2, "2024"}, {3, ""}}), ""},
      {"a record number that is no number, and ALon a name",
       kHeader + Record(1, {{1, "-"}, {3, "SAT"}}), ""},
      {"the last record without its 17th line", kHeader + Record(1) + WithoutLastLine(Record(2)),
       ""},
      {"a wrong header", "VELKRAN4 Configuration file\nCopyright Grelmondavistra 1994\n" +
       Record(1),
       "velkran4.cfg:1: error: the header line must begin with \"VELKRAN4 Configuration File\"; "
       "column 24 differs\n"},
  };
  // clang-format on
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    Loaded selected = Load(t.cfg, "k", nullptr, true);
    EXPECT_EQ(selected.printed, t.said);
    EXPECT_EQ(selected.end.has_value(), !t.said.empty());
    if (selected.end) {
      EXPECT_EQ(selected.end->status, 1);
      EXPECT_EQ(selected.end->message, mend);
    }
    Loaded run = Load(t.cfg);
    EXPECT_EQ(run.printed.find("velkran4.cfg"), std::string::npos);
    if (run.end) {
      EXPECT_EQ(run.end->message, kWrongHeader);
    }
  }
}

struct ValueCase {
  const char* why;
  std::string records;
  Want want;
  std::vector<int> empty = {};
  std::string printed = "";
};

TEST(LoadSatTable, Values) {
  const std::string outside = " is outside 0 to 99 and is ignored\n";
  // clang-format off
  const ValueCase cases[] = {
      // nothing converts, so the working fields, still zero, are stored
      {"lines of the first record that do not convert",
       Record(1, {{4, "north"}, {7, "MHz"}, {12, "-"}, {16, ""}}),
       {{1, Changed(Entry(1), [](sat_rec& e) {
          e.ALat = 0;
          e.RX1Freq = 0;
          e.TX1Freq = 0;
          e.TXDoppler = 0;
        })}}},
      {"lines of a later record that do not convert",
       Record(1) + Record(2, {{2, " \t "}, {3, "east"}, {8, "."}, {9, "+"}, {13, "inf"},
                              {15, "0x10"}}),
       {{1, Entry(1)}, {2, Changed(Entry(2), [](sat_rec& e) {
          const sat_rec before = Entry(1);
          std::snprintf(e.rec_name, sizeof e.rec_name, "%s", before.rec_name);
          e.ALon = before.ALon;
          e.RX2Freq = before.RX2Freq;
          e.RXMode = before.RXMode;
          e.TX2Freq = before.TX2Freq;
          e.TXAddress = 0;  // "0x10" is a 0 followed by letters
        })}}},
      // the previous number is used again, so the record lands on the previous entry
      {"a record number that does not convert", Record(1) + Record(2, {{1, "two"}}),
       {{1, Changed(Entry(2), [](sat_rec& e) { e.rec_num = 1; })}}, {2}},
      {"a record number that occurs twice", Record(3) + Record(4) + Record(3, 30),
       {{3, Entry(3, 30)}, {4, Entry(4)}}},
      {"a two-word name line", Record(1, {{2, "\tAO-07  OSCAR-7"}}),
       {{1, Named(Entry(1), "AO-07\n")}}},
      {"a frequency with a unit", Record(1, {{7, "145.825MHz"}, {8, " 29.4 MHz"}, {12, "1e3"}}),
       {{1, Changed(Entry(1), [](sat_rec& e) {
          e.RX1Freq = 145.825;
          e.RX2Freq = 29.4;
          e.TX1Freq = 1000;
        })}}},
      // the 16-bit fields keep the low 16 bits; the 32-bit ones wrap, and saturate past 2^32 - 1
      {"-1 and its neighbours in 16-bit and 32-bit fields",
       Record(1, {{9, "-1"}, {10, "65536"}, {11, "-65535"}, {14, "-1"}, {15, "4294967295"},
                  {16, "4294967296"}}),
       {{1, Changed(Entry(1), [](sat_rec& e) {
          e.RXMode = 65535;
          e.RXAddress = 0;
          e.RXDoppler = 1;
          e.TXMode = 0xFFFFFFFFu;
          e.TXAddress = 0xFFFFFFFFu;
          e.TXDoppler = 0x7FFFFFFFu;
        })}}},
      // "%13s" takes 13 characters at most; none of them is lost on the way into the entry
      {"names of 12, 13 and 16 characters",
       Record(1, {{2, "ABCDEFGHIJKL"}}) + Record(2, {{2, "ABCDEFGHIJKLM"}}) +
           Record(3, {{2, "ABCDEFGHIJKLMNOP"}}),
       {{1, Named(Entry(1), "ABCDEFGHIJKL\n")},
        {2, Named(Entry(2), "ABCDEFGHIJKLM\n")},
        {3, Named(Entry(3), "ABCDEFGHIJKLM\n")}}},
      // the low 16 bits of 65543 are 7, of -1 are 65535: neither may reach an entry
      {"record numbers outside 0 to 99",
       Record(1) + Record(100) + Record(-1) + Record(65543) + Record(8, {{1, "4294967295"}}) +
           Record(9, {{1, "99999999999"}}) + Record(2),
       Range(1, 2), {0, 3, 7, 8, 9, 99},
       "Record number 100" + outside + "Record number -1" + outside + "Record number 65543" +
           outside + "Record number -1" + outside + "Record number 2147483647" + outside},
      // the pass that reuses the number stores nothing and says nothing
      {"a record after an outside one without a number",
       Record(1) + Record(100) + Record(5, {{1, ""}}), Range(1, 1), {0, 5, 99},
       "Record number 100" + outside},
      // nor does the empty pass after the last line end
      {"an outside record last", Record(1) + Record(100), Range(1, 1), {0, 99},
       "Record number 100" + outside},
  };
  // clang-format on
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    Loaded l = Load(kHeader + t.records);
    ASSERT_FALSE(l.end) << l.end->message;
    EXPECT_EQ(l.printed, t.printed);
    ExpectEntries(*l.run, t.want, t.empty);
  }
}

// A read error is not the end of the file: the run ends, wherever in the file it strikes.
TEST(LoadSatTable, ReadError) {
  const std::string cfg = kHeader + Records(1, 2);
  const std::size_t good[] = {10, kHeader.size(), kHeader.size() + 25, cfg.size()};
  for (std::size_t n : good) {
    SCOPED_TRACE("failing after " + std::to_string(n) + " bytes");
    FailingRead io(n);
    Loaded l = Load(cfg, "k", &io);
    ASSERT_TRUE(l.end);
    EXPECT_EQ(l.end->status, 1);
    EXPECT_EQ(l.end->message, kCannotRead);
    EXPECT_EQ(l.printed, "");
  }
}

}  // namespace
