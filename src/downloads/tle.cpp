// 3LE text as stations download it: a name line, then line 1 and line 2 of the set, with
// names padded or not, blank lines anywhere, and lines without names in a 2LE file.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "downloads/download.h"
#include "station/catalogue.h"

namespace download {
namespace {

// An element line's catalogue number, columns 3 to 7.
std::string_view Number(std::string_view line) { return line.substr(2, 5); }

// Which element line `line` is laid out as, '1' or '2', or 0 for a name: the digit, a blank, a
// catalogue number in columns 3 to 7 (blanks around it), and a blank in the column after them
// where the line goes on (9 of line 1, after its classification; 8 of line 2). Any other line
// is a name, whatever it begins with: "1 (SAT1)" is one. This is the whole rule; ElementLineOf
// tells nearly every line by its first bytes and comes here for the rest.
[[gnu::noinline]] char ElementLineByColumns(std::string_view line) {
  if (line.size() < 7 || (line[0] != '1' && line[0] != '2') || line[1] != ' ') return 0;
  const char which = line[0];
  const std::size_t blank = which == '1' ? 8 : 7;
  if (line.size() > blank && line[blank] != ' ') return 0;
  const auto number_digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  // Blanks, then digits (the first may be an Alpha-5 letter in column 3), the last a digit.
  std::size_t i = 2;
  while (i < 6 && line[i] == ' ') ++i;
  if (i == 2 && Alpha5Value(line[2]) >= 0) ++i;
  while (i < 7 && number_digit(line[i])) ++i;
  if (i == 7 && number_digit(line[6])) return which;
  return 0;
}

// Eight bytes as one word in the machine's order, and the word of eight bytes of text.
using Word = std::uint64_t;
constexpr Word WordOf(const char (&text)[9]) {
  std::array<unsigned char, 8> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(text[i]);
  return std::bit_cast<Word>(bytes);
}

// ElementLineByColumns, told at once for the lines of nearly every download: a line that does
// not begin "1 " or "2 " is a name, and one of at least 9 columns whose columns 3 to 7 are five
// digits is an element line where the column after them is a blank, all of it looked at in one
// word. The rest (Alpha-5, blanks before the number, short lines) is told by the columns.
[[gnu::always_inline]] inline char ElementLineOf(std::string_view line) {
  if (line.size() < 2 || (line[0] != '1' && line[0] != '2') || line[1] != ' ') return 0;
  if (line.size() < 9) return ElementLineByColumns(line);
  Word w;
  std::memcpy(&w, line.data(), sizeof w);
  // Columns 3 to 7: each 0x30 to 0x39, its high half 3 before and after 6 is added to it (no
  // carry can then go from one byte to the next).
  constexpr Word kHigh = WordOf("\0\0\xF0\xF0\xF0\xF0\xF0\0");
  constexpr Word kThrees = WordOf("\0\0\x30\x30\x30\x30\x30\0");
  constexpr Word kSixes = WordOf("\0\0\x06\x06\x06\x06\x06\0");
  const bool digits = (w & kHigh) == kThrees && ((w + kSixes) & kHigh) == kThrees;
  const char which = line[0];
  if (digits && line[which == '1' ? 8 : 7] == ' ') return which;
  if (digits) return 0;
  return ElementLineByColumns(line);
}
}  // namespace

void ReadTle(Pieces& in, Sink& sink) {
  // What has been read of the set in hand: its name line, then its line 1.
  std::string name;
  std::string line1;
  std::int64_t name_at = 0;
  std::int64_t line1_at = 0;
  bool named = false;
  bool has_line1 = false;
  bool sets = false;          // an element line has been read: the download is one of sets
  std::int64_t short_at = 0;  // the line of the last set's line 2, where it is short of 69 columns
  auto drop_pending = [&] {
    if (has_line1) {
      sink.dropped(line1_at, name, Number(line1), "line 1 is not followed by a line 2");
    } else if (named) {
      sink.dropped(name_at, name, {}, "no element lines follow the name");
    }
    named = has_line1 = false;
    name.clear();
  };
  auto take = [&](std::string_view line, std::size_t /*mark*/, std::int64_t at) {
    line = platform::trimmed_right(line);
    if (line.empty()) return;  // blank lines between sets, as some downloads have
    short_at = 0;
    const char which = ElementLineOf(line);
    sets = sets || which != 0;
    if (which == '1') {
      if (has_line1) {
        sink.dropped(line1_at, name, Number(line1), "line 1 is not followed by a line 2");
        named = false;
        name.clear();
      }
      line1.assign(line);
      line1_at = at;
      has_line1 = true;
    } else if (which == '2' && has_line1) {
      sink.tle(name, line1, line, named ? name_at : line1_at);
      if (line.size() < 69) short_at = at;
      named = has_line1 = false;
      name.clear();
    } else if (which == '2') {
      sink.dropped(at, name, Number(line), "line 2 has no line 1 before it");
      named = false;
      name.clear();
    } else {
      drop_pending();
      name.assign(line);
      name_at = at;
      named = true;
    }
  };
  for (;;) {
    in.lines_in_place('\n', take);
    const std::string_view line = in.next_line();
    if (line.empty() && in.at_end()) break;
    take(line, line.size(), in.line());
  }
  // A download of sets that ends inside its last set is cut short; text of no element line (a
  // server's reply) is none.
  if (!sets) {
    drop_pending();
  } else if (has_line1) {
    sink.broken(line1_at, "the download ends after line 1 of its last set");
  } else if (named) {
    sink.broken(name_at, "the download ends after the name line of its last set");
  } else if (short_at > 0) {
    sink.broken(short_at, "the download ends inside line 2 of its last set");
  }
  if (in.failed()) sink.broken(in.line(), "a read error");
}

}  // namespace download
