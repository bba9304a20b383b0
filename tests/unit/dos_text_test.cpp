// The DOS text streams: the reader as fgets and feof over CR-dropping, Ctrl-Z-ending input, the
// writer's CR LF line ends, and read, write and close failures that must never pass for success.
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/lanes.h"
#include "support.h"

namespace {

// The system calls with faults to order: short reads and writes as a pipe or a full disk gives
// them, a read or write that fails at a given call, a close that fails.
class test_io : public platform::io_ops {
 public:
  std::size_t max_chunk = SIZE_MAX;
  int fail_read_from = 0;  // this read call and every later one fail; 0: none
  int fail_write_at = 0;   // only this write call fails; 0: none
  bool fail_close = false;

  ssize_t read(int fd, void* buf, std::size_t n) override {
    if (fail_read_from != 0 && ++reads_ >= fail_read_from) return Fail();
    return io_ops::read(fd, buf, std::min(n, max_chunk));
  }
  ssize_t write(int fd, const void* buf, std::size_t n) override {
    if (++writes_ == fail_write_at) return Fail();
    return io_ops::write(fd, buf, std::min(n, max_chunk));
  }
  int close(int fd) override {
    int r = io_ops::close(fd);  // the descriptor goes either way
    return fail_close ? -1 : r;
  }

 private:
  static ssize_t Fail() {
    errno = EIO;
    return -1;
  }
  int reads_ = 0;
  int writes_ = 0;
};

// A file of its own holding `bytes`, positioned at its start.
int MemFile(const std::string& bytes) {
  int fd = support::file_holding(bytes);
  if (fd < 0) std::abort();
  return fd;
}

struct Line {
  std::string text;
  bool eof_after;
};
struct ReadCase {
  const char* why;
  std::string bytes;
  std::size_t size;         // of the line buffer
  std::vector<Line> lines;  // what each read gives until one returns false
};

// `count` lines ending in CR LF, line i of length(i) characters, read into a buffer of 80.
template <typename Length>
ReadCase CrLfLines(const char* why, int count, Length length) {
  ReadCase c{why, "", 80, {}};
  for (int i = 0; i < count; ++i) {
    std::string text(static_cast<std::size_t>(length(i)), static_cast<char>('a' + i % 26));
    c.bytes += text + "\r\n";
    c.lines.push_back({text + "\n", false});
  }
  return c;
}

std::vector<ReadCase> ReadCases() {
  const std::string z = "\x1A";  // Ctrl-Z; apart, since a hex escape would take the next letters
  const std::string x64k(65536, 'x');
  return {
      {"CR LF line ends read as LF", "ab\r\ncd\r\n", 80, {{"ab\n", false}, {"cd\n", false}}},
      {"a CR vanishes wherever it stands", "\ra\rb\r\r\n\rc\r", 80, {{"ab\n", false}, {"c", true}}},
      {"a lone CR ends no line", "a\rb\n", 80, {{"ab\n", false}}},
      {"a last line without a line end sets the indicator",
       "ab\ncd",
       80,
       {{"ab\n", false}, {"cd", true}}},
      {"Ctrl-Z ends the file even with lines after it", "ab\n" + z + "cd\n", 80, {{"ab\n", false}}},
      {"Ctrl-Z in mid-line ends it and the file", "ab" + z + "cd\n", 80, {{"ab", true}}},
      {"Ctrl-Z first: an empty file", z + "ab\n", 80, {}},
      {"an empty file", "", 80, {}},
      {"NUL is kept as a byte", std::string("a\0b\n", 4), 80, {{std::string("a\0b\n", 4), false}}},
      {"a long line taken in pieces of size - 1",
       "abcdef\n",
       4,
       {{"abc", false}, {"def", false}, {"\n", false}}},
      // the size - 1 characters are the line, its end comes with the next read
      {"a line of exactly size - 1 characters", "abc\n", 4, {{"abc", false}, {"\n", false}}},
      // and a piece that fills the buffer looks no further, so it never sets the indicator
      {"a CR takes no room in the buffer",
       "ab\r\ncd",
       3,
       {{"ab", false}, {"\n", false}, {"cd", false}}},
      {"a piece ending just before Ctrl-Z has not seen it", "ab" + z, 3, {{"ab", false}}},
      {"a line longer than the read block",
       std::string(70000, 'y') + "\nz",
       70002,
       {{std::string(70000, 'y') + "\n", false}, {"z", true}}},
      {"CRs on both sides of the block boundary",
       x64k.substr(1) + "\r\r\nz\r",
       80000,
       {{x64k.substr(1) + "\n", false}, {"z", true}}},
      {"Ctrl-Z in the second block", x64k + z + "y\n", 80000, {{x64k, true}}},
      {"pieces across the block boundary",
       x64k + "xxxx\n",
       65537,
       {{x64k, false}, {"xxxx\n", false}}},
      // The reader looks at sixteen bytes at a time: what stops it inside a stretch.
      {"a lone CR inside a stretch is dropped and the stretch goes on",
       "abcdefgh\rijklmnopqrstuvwxyz\r\n",
       80,
       {{"abcdefghijklmnopqrstuvwxyz\n", false}}},
      {"CR CR LF, then CR LF", "ab\r\r\ncd\r\n", 80, {{"ab\n", false}, {"cd\n", false}}},
      {"a tab and a NUL inside a stretch are plain bytes",
       std::string("0123456789\t\0abcdefgh\r\n", 22),
       80,
       {{std::string("0123456789\t\0abcdefgh\n", 21), false}}},
      {"Ctrl-Z just after a CR", "abc\r" + z + "def\r\n", 80, {{"abc", true}}},
      // a name line as a run reads it: the CR LF comes with the next read
      {"twelve characters and CR LF in a buffer of 13",
       "ABCDEFGHIJKL\r\nAB\r\n",
       13,
       {{"ABCDEFGHIJKL", false}, {"\n", false}, {"AB\n", false}}},
      {"a CR LF line longer than the buffer, in pieces of size - 1",
       "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH\r\n",
       20,
       {{"abcdefghijklmnopqrs", false}, {"tuvwxyz0123456789AB", false}, {"CDEFGH\n", false}}},
      CrLfLines("CR LF lines of 0 to 40 characters: the line end at every place in a stretch", 41,
                [](int i) { return i; }),
      CrLfLines("lines of 69 characters and CR LF, over the block's end", 1000,
                [](int) { return 69; }),
  };
}

// Each case read in big blocks and again one byte per read call, as a slow pipe gives it.
TEST(DosReader, ReadsLinesAsFgetsDoes) {
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& t : ReadCases()) {
      SCOPED_TRACE(testing::Message() << t.why << (chunk == 1 ? ", a byte per read" : ""));
      test_io io;
      io.max_chunk = chunk;
      platform::dos_reader r;
      ASSERT_TRUE(r.open(MemFile(t.bytes), io));
      std::vector<char> buf(t.size + 8);
      for (const auto& line : t.lines) {
        std::fill(buf.begin(), buf.end(), '#');
        ASSERT_TRUE(r.read_line(buf.data(), t.size));
        // The line and its terminator, compared as bytes so that a NUL in it shows.
        EXPECT_EQ(std::string(buf.data(), line.text.size() + 1), line.text + '\0');
        // As fgets, nothing past the terminator: the rest of the buffer is as it was.
        EXPECT_TRUE(std::all_of(buf.begin() + static_cast<std::ptrdiff_t>(line.text.size() + 1),
                                buf.end(), [](char ch) { return ch == '#'; }))
            << "wrote past the terminator";
        EXPECT_EQ(r.eof(), line.eof_after);
      }
      // Nothing left: false, the buffer as it was and the indicator set, and so it stays.
      for (int again = 0; again < 2; ++again) {
        std::fill(buf.begin(), buf.end(), '#');
        EXPECT_FALSE(r.read_line(buf.data(), t.size));
        EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](char ch) { return ch == '#'; }));
        EXPECT_TRUE(r.eof());
        EXPECT_FALSE(r.failed());
      }
    }
  }
}

// A line looked at where it stands in the block is the line read_line gives, on the same line
// number; what cannot be looked at so (a CR inside it, a Ctrl-Z, the block's end, a line too
// long) is left for read_line, with nothing taken.
TEST(DosReader, ViewedLinesAreReadLines) {
  using Lines = std::vector<std::pair<std::string, std::int64_t>>;
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& t : ReadCases()) {
      if (t.size < 3) continue;
      Lines read;
      {
        test_io io;
        io.max_chunk = chunk;
        platform::dos_reader r;
        ASSERT_TRUE(r.open(MemFile(t.bytes), io));
        std::vector<char> buf(t.size);
        while (std::size_t n = r.read_line(buf.data(), t.size))
          read.push_back({{buf.data(), n}, r.line()});
      }
      for (bool lf_only : {true, false}) {
        SCOPED_TRACE(testing::Message() << t.why << (chunk == 1 ? ", a byte per read" : "")
                                        << (lf_only ? ", LF only" : ""));
        test_io io;
        io.max_chunk = chunk;
        platform::dos_reader r;
        ASSERT_TRUE(r.open(MemFile(t.bytes), io));
        std::vector<char> buf(t.size);
        Lines viewed;
        for (;;) {
          std::string_view line;
          if (r.view_line(t.size - 2, lf_only, line)) {
            // Where only LF may end it, the byte after the line is that LF.
            viewed.push_back(
                {lf_only ? std::string(line.data(), line.size() + 1) : std::string(line) + "\n",
                 r.line()});
          } else if (std::size_t n = r.read_line(buf.data(), t.size)) {
            viewed.push_back({{buf.data(), n}, r.line()});
          } else {
            break;
          }
        }
        EXPECT_EQ(viewed, read);
      }
    }
  }
}

// The searches a stretch at a time find what a byte at a time finds, at every length and place,
// and read nothing outside the text (the sanitizer sees each text in a buffer of its own).
TEST(Lanes, FindAsStringViewFinds) {
  for (std::size_t n = 0; n <= 40; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {
      for (std::size_t second : {n, at + 1, at + 15, at + 16, at + 17}) {
        std::vector<char> bytes(n, 'x');
        if (at < n) bytes[at] = '=';
        if (second < n) bytes[second] = '=';
        const std::string_view s(bytes.data(), n);
        SCOPED_TRACE(testing::Message() << n << " bytes, '=' at " << at << " and " << second);
        EXPECT_EQ(platform::find_in(s, '='), std::min(s.find('='), n));
        EXPECT_EQ(platform::find_last_in(s, '='), s.rfind('='));
      }
    }
  }
}

// The lanes read as words, the way of a target without SSE2, find what the instruction finds,
// for every set of lanes a comparison may give.
TEST(Lanes, WordsFindAsTheInstructionFinds) {
  int differ = 0;
  for (unsigned set = 0; set < (1u << platform::kStretch); ++set) {
    char bytes[platform::kStretch];
    for (std::size_t k = 0; k < platform::kStretch; ++k) bytes[k] = (set >> k) & 1 ? '=' : 'x';
    const platform::lanes found = platform::load_stretch(bytes) == static_cast<unsigned char>('=');
    if (platform::words::first_of(found) != platform::first_of(found) ||
        platform::words::last_of(found) != platform::last_of(found) ||
        platform::words::any(found) != platform::any(found) ||
        platform::words::count_of(found) != platform::count_of(found) ||
        platform::count_of(found) != static_cast<std::size_t>(std::popcount(set))) {
      ++differ;
    }
  }
  EXPECT_EQ(differ, 0);
}

struct ErrorCase {
  const char* why;
  const char* bytes;
  int fail_read_from;
  bool opens;
  int lines;  // read before the failure shows
};
// clang-format off
const ErrorCase kErrorCases[] = {
    {"the first read fails: so does the open", "ab\n", 1, false, 0},
    {"a read error after a whole line", "ab\n", 2, true, 1},
    {"a read error in mid-line gives no half line", "ab", 2, true, 0},
};
// clang-format on

TEST(DosReader, AReadErrorIsNeverTheEnd) {
  for (const auto& t : kErrorCases) {
    SCOPED_TRACE(t.why);
    test_io io;
    io.fail_read_from = t.fail_read_from;
    platform::dos_reader r;
    EXPECT_EQ(r.open(MemFile(t.bytes), io), t.opens);
    char buf[80];
    for (int i = 0; i < t.lines; ++i) EXPECT_TRUE(r.read_line(buf, sizeof buf));
    for (int again = 0; again < 2; ++again) {
      EXPECT_FALSE(r.read_line(buf, sizeof buf));
      EXPECT_TRUE(r.failed());
      EXPECT_FALSE(r.eof());
    }
  }
}

struct MarkCase {
  const char* why;
  std::string bytes;
  platform::byte_order_mark mark;
  std::string first_line;  // after take_mark
};

// A mark is looked for where the file begins, and only a UTF-8 one is passed over; read a byte
// per call too, as a pipe may give the first bytes.
TEST(DosReader, AByteOrderMarkIsNoPartOfTheFirstLine) {
  using enum platform::byte_order_mark;
  const MarkCase cases[] = {
      {"UTF-8, as Notepad saves",
       "\xEF\xBB\xBF"
       "AO-07\r\n1 ",
       utf8, "AO-07\n"},
      {"UTF-8, the mark alone", "\xEF\xBB\xBF", utf8, ""},
      {"UTF-8, a second mark is text",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "X\n",
       utf8,
       "\xEF\xBB\xBF"
       "X\n"},
      {"UTF-16LE, as PowerShell 5's '>' writes", std::string("\xFF\xFEX\0\n\0", 6), utf16le,
       std::string("\xFF\xFEX\0\n", 5)},
      {"UTF-16BE", std::string("\xFE\xFF\0X\0\n", 6), utf16be, std::string("\xFE\xFF\0X\0\n", 6)},
      {"UTF-32LE, whose mark begins as UTF-16LE's", std::string("\xFF\xFE\0\0X\0\0\0", 8), utf32le,
       std::string("\xFF\xFE\0\0X\0\0\0", 8)},
      {"UTF-32BE", std::string("\0\0\xFE\xFF\0\0\0X", 8), utf32be,
       std::string("\0\0\xFE\xFF\0\0\0X", 8)},
      {"UTF-16LE, the end of the file before a fourth byte", std::string("\xFF\xFE\0", 3), utf16le,
       std::string("\xFF\xFE\0", 3)},
      {"none: NULs, then no mark", std::string("\0\0X\n", 4), none, std::string("\0\0X\n", 4)},
      {"none: a name that begins with EF BB",
       "\xEF\xBB"
       "X\n",
       none,
       "\xEF\xBB"
       "X\n"},
      {"none: an empty file", "", none, ""},
      {"none: the start of a mark, and the end of the file", "\xEF\xBB", none, "\xEF\xBB"},
  };
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
    for (const auto& t : cases) {
      SCOPED_TRACE(testing::Message() << t.why << (chunk == 1 ? ", a byte per read" : ""));
      test_io io;
      io.max_chunk = chunk;
      platform::dos_reader r;
      ASSERT_TRUE(r.open(MemFile(t.bytes), io));
      EXPECT_EQ(r.mark(), t.mark);
      EXPECT_EQ(r.take_mark(), t.mark);
      char buf[80];
      std::size_t n = r.read_line(buf, sizeof buf);
      EXPECT_EQ(std::string(buf, n), t.first_line);
      // Once a line is read, the start is behind: no mark there.
      EXPECT_EQ(r.take_mark(), none);
    }
  }
}

TEST(DosReader, OpenText) {
  support::scratch_dir dir("dos_text_test.");
  const std::string file = dir / "in.txt";
  support::write_file(file, "1 25544U\r\n");

  platform::dos_reader r;
  // A directory opens, but its first read fails: that is the open failing.
  EXPECT_FALSE(platform::open_text(r, dir.path().generic_string().c_str(), platform::system_io()));
  EXPECT_FALSE(r.eof());
  EXPECT_FALSE(platform::open_text(r, (dir / "none").c_str(), platform::system_io()));
  ASSERT_TRUE(platform::open_text(r, file.c_str(), platform::system_io()));
  char buf[100];
  ASSERT_TRUE(r.read_line(buf, sizeof buf));
  EXPECT_STREQ(buf, "1 25544U\n");
  r.close();
}

struct WriteCase {
  std::string why;
  std::vector<std::string> writes;
  std::string bytes;
};

std::vector<WriteCase> WriteCases() {
  std::vector<WriteCase> cases = {
      {"each line end becomes CR LF", {"2\n", "101\n"}, "2\r\n101\r\n"},
      {"line ends anywhere in a write", {"a\nb\n\nc"}, "a\r\nb\r\n\r\nc"},
      {"a CR given is a byte like any other", {"a\r\n"}, "a\r\r\n"},
      {"nothing written, nothing there", {"", ""}, ""},
  };
  // A line end at every place around the end of the 64 KiB buffer, in one write and in two.
  for (std::size_t k = 65532; k <= 65537; ++k) {
    const std::string x(k, 'x');
    cases.push_back({"one write, " + std::to_string(k) + " bytes before the line ends",
                     {x + "\n\n"},
                     x + "\r\n\r\n"});
    cases.push_back(
        {"two writes, " + std::to_string(k) + " bytes before the line end", {x, "\n"}, x + "\r\n"});
  }
  std::string many, dos;
  for (int i = 0; i < 100000; ++i) {
    many += "ab\n";
    dos += "ab\r\n";
  }
  cases.push_back({"one long write over several buffers", {many}, dos});
  return cases;
}

// Each case written in full and again in short writes of seven bytes.
TEST(DosWriter, WritesCrLf) {
  for (std::size_t chunk : {SIZE_MAX, std::size_t{7}}) {
    for (const auto& t : WriteCases()) {
      SCOPED_TRACE(t.why + (chunk == 7 ? ", short writes" : ""));
      test_io io;
      io.max_chunk = chunk;
      int fd = MemFile("");
      platform::dos_writer w;
      w.open(support::dup_fd(fd), io);
      for (const auto& text : t.writes) w.write(text);
      EXPECT_TRUE(w.close());
      EXPECT_EQ(support::contents(fd), t.bytes);
      support::close_fd(fd);
    }
  }
}

struct FailCase {
  const char* why;
  int fail_write_at;
  bool fail_close;
  std::size_t first_write;  // bytes of the first write
  bool failed_at_once;      // the failure shows before close()
};
// clang-format off
const FailCase kFailCases[] = {
    {"a write that fails at close", 1, false, 10, false},
    {"a write that fails once the buffer fills, then works again", 1, false, 70000, true},
    {"a later write that fails", 2, false, 140000, true},
    {"a close that fails", 0, true, 10, false},
};
// clang-format on

TEST(DosWriter, AFailureIsStickyAndCloseReportsIt) {
  for (const auto& t : kFailCases) {
    SCOPED_TRACE(t.why);
    test_io io;
    io.fail_write_at = t.fail_write_at;
    io.fail_close = t.fail_close;
    int fd = MemFile("");
    platform::dos_writer w;
    w.open(support::dup_fd(fd), io);
    w.write(std::string(t.first_write, 'x'));
    EXPECT_EQ(w.failed(), t.failed_at_once);
    w.write("100\n");
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.failed());
    support::close_fd(fd);
  }
}

// Writing back as it goes is a hint: each time enough is written it is asked for, and when the
// system refuses it, nothing is lost and nothing fails.
TEST(DosWriter, WritesBackAsItGoes) {
  struct counting_io : platform::io_ops {
    int write_backs = 0;
    bool refuse = false;
    int write_back(int fd) override {
      ++write_backs;
      if (refuse) {
        errno = EINVAL;
        return -1;
      }
      return io_ops::write_back(fd);
    }
  };
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "the system refuses" : "the system takes it");
    counting_io io;
    io.refuse = refuse;
    int fd = MemFile("");
    platform::dos_writer w;
    w.open(support::dup_fd(fd), io);
    w.write_back_every(100000);
    const std::string line(998, 'x');
    for (int i = 0; i < 400; ++i) w.write(line + "\n");  // 400,000 bytes with CR LF
    EXPECT_TRUE(w.close());
    EXPECT_EQ(support::contents(fd).size(), 400000U);
    // One each time 100,000 more bytes reached the file by a full block; the rest is the close's.
    EXPECT_EQ(io.write_backs, 3);
    support::close_fd(fd);
  }
}

// The three ways a line or a value loses what stands at its ends.
TEST(DosText, TrimmedAndWithoutLineEnd) {
  struct Case {
    std::string text;
    std::string trimmed, trimmed_right, without_line_end;
  } cases[] = {
      {"", "", "", ""},
      {"AO-07", "AO-07", "AO-07", "AO-07"},
      {" \tAO 07\t ", "AO 07", " \tAO 07", " \tAO 07\t "},
      {" \t \t", "", "", " \t \t"},
      // A 3LE name padded to 24 columns, and blanks over more than one stretch of 16.
      {"DELTA 2 R/B(1)          ", "DELTA 2 R/B(1)", "DELTA 2 R/B(1)", "DELTA 2 R/B(1)          "},
      {std::string(1, 'X') + std::string(31, ' ') + '\t', "X", "X",
       std::string(1, 'X') + std::string(31, ' ') + '\t'},
      {std::string(40, ' '), "", "", std::string(40, ' ')},
      {"ISS\n", "ISS\n", "ISS\n", "ISS"},
      {"ISS \n", "ISS \n", "ISS \n", "ISS "},
      {"\n\n", "\n\n", "\n\n", "\n"},        // one line end, the one read_line keeps
      {"\vx\r", "\vx\r", "\vx\r", "\vx\r"},  // only blanks and tabs are blanks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::trimmed(c.text), c.trimmed);
    EXPECT_EQ(platform::trimmed_right(c.text), c.trimmed_right);
    EXPECT_EQ(platform::without_line_end(c.text), c.without_line_end);
  }
}

}  // namespace
