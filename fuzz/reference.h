// A second, plainer reading of the text and conversion rules, written from the rules and not
// from src/: the fuzz targets hold the real reader, scanner and loader against it. Numbers go
// through strtoull and strtod, so only the choice of the characters a field takes is ours.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace ref {

inline bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool digit(char c) { return c >= '0' && c <= '9'; }

// White space before a field does not count towards its width; NUL ends the line.
inline std::string field(const char*& p, int width) {
  while (space(*p)) ++p;
  std::size_t n = 0;
  while (p[n] != '\0' && (width <= 0 || n < static_cast<std::size_t>(width))) ++n;
  return std::string(p, n);
}

// %ld, %Nld, %1d. On success `p` is left after the characters taken.
inline bool long_conv(const char*& p, int width, std::int32_t& out) {
  const char* q = p;
  std::string f = field(q, width);
  bool negative = !f.empty() && f[0] == '-';
  std::size_t i = !f.empty() && (f[0] == '+' || f[0] == '-') ? 1 : 0;
  std::size_t j = i;
  while (j < f.size() && digit(f[j])) ++j;
  if (j == i) return false;
  errno = 0;
  unsigned long long m = std::strtoull(f.substr(i, j - i).c_str(), nullptr, 10);
  if (errno == ERANGE || m > 0xFFFFFFFFull) {
    out = negative ? INT32_MIN : INT32_MAX;
  } else {
    auto bits = static_cast<std::uint32_t>(m);
    if (negative) bits = 0u - bits;
    out = static_cast<std::int32_t>(bits);
  }
  p = q + j;
  return true;
}

// %lf, %Nlf: the longest decimal number at the field's start, valued by strtod.
inline bool real_conv(const char*& p, int width, double& out) {
  const char* q = p;
  std::string f = field(q, width);
  std::size_t j = !f.empty() && (f[0] == '+' || f[0] == '-') ? 1 : 0;
  std::size_t digits = 0;
  for (; j < f.size() && digit(f[j]); ++j) ++digits;
  if (j < f.size() && f[j] == '.') {
    for (++j; j < f.size() && digit(f[j]); ++j) ++digits;
  }
  if (digits == 0) return false;
  if (j < f.size() && (f[j] == 'e' || f[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < f.size() && (f[k] == '+' || f[k] == '-')) ++k;
    if (k < f.size() && digit(f[k])) {
      while (k < f.size() && digit(f[k])) ++k;
      j = k;
    }
  }
  std::string number = f.substr(0, j);
  char* end = nullptr;
  out = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size()) std::abort();  // the model itself is wrong
  p = q + j;
  return true;
}

// %Ns into a buffer of `cap` characters: the first run of characters other than white space.
inline bool string_conv(const char*& p, int width, std::string& out, std::size_t cap) {
  const char* q = p;
  while (space(*q)) ++q;
  if (*q == '\0') return false;
  std::size_t n = 0;
  while (q[n] != '\0' && !space(q[n]) && (width <= 0 || n < static_cast<std::size_t>(width))) ++n;
  out.assign(q, n < cap ? n : cap - 1);
  p = q + n;
  return true;
}

// %*Nc: exactly N characters, blanks included.
inline bool chars_conv(const char*& p, int width) {
  for (int i = 0; i < width; ++i) {
    if (p[i] == '\0') return false;
  }
  p += width;
  return true;
}

// The catalogue number of line 1: five digits, or a capital letter other than I and O and four
// digits (A0000 is 100000, Z9999 is 339999).
inline bool catalogue_conv(const char*& p, std::int32_t& out) {
  const char* q = p;
  while (space(*q)) ++q;
  static const std::string_view kLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  std::size_t rank = *q ? kLetters.find(*q) : std::string_view::npos;
  if (rank != std::string_view::npos && digit(q[1]) && digit(q[2]) && digit(q[3]) && digit(q[4])) {
    unsigned long digits = std::strtoul(std::string(q + 1, 4).c_str(), nullptr, 10);
    out = static_cast<std::int32_t>((10 + rank) * 10000 + digits);
    p = q + 5;
    return true;
  }
  return long_conv(p, 5, out);
}

// The text as the program reads it: no UTF-8 byte-order mark before the first line (a Windows
// editor may write one; it is looked for in the file's first bytes, before any CR is dropped),
// no CR anywhere, and nothing from the first Ctrl-Z on.
inline std::string dos_text(std::string_view raw) {
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  std::string text;
  for (char c : raw) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  return text;
}

// fgets and feof over a DOS text file: a read of bound `size` takes at most size - 1
// characters, up to and including a line end; only a read that tries to take a character
// when none is left sets the end-of-file indicator.
class line_reader {
 public:
  explicit line_reader(std::string_view raw) : text_(dos_text(raw)) {}
  // Returns false when nothing was taken; `line` is then empty.
  bool read(std::size_t size, std::string& line) {
    line.clear();
    while (line.size() + 1 < size) {
      if (pos_ == text_.size()) {
        eof_ = true;
        break;
      }
      char c = text_[pos_++];
      line += c;
      if (c == '\n') break;
    }
    return !line.empty();
  }
  bool eof() const { return eof_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

inline bool header_is_right(const std::string& header_1, const std::string& header_2) {
  // The lines are C strings to the program: a NUL ends them.
  return std::strncmp(header_1.c_str(), "VELKRAN4 Configuration File", 27) == 0 &&
         std::strncmp(header_2.c_str(), "Copyright Grelmondavistra 1994", 30) == 0;
}

// The station values of one record. In the working fields the three RX values are 32-bit; in
// a table entry only their low 16 bits are kept.
struct station {
  std::uint32_t ALon = 0, ALat = 0, AOSMode = 0, TransMode = 0;
  double RX1Freq = 0, RX2Freq = 0;
  std::uint32_t RXMode = 0, RXAddress = 0, RXDoppler = 0;
  double TX1Freq = 0, TX2Freq = 0;
  std::uint32_t TXMode = 0, TXAddress = 0, TXDoppler = 0;
};

// One entry of the satellite table as the loader should leave it.
struct entry {
  std::int16_t rec_num = 0;
  std::string rec_name;  // empty: no record stored here
  station values;        // RX values already cut to 16 bits
};

// What loading a configuration file should give: the table, the pass count, the console text,
// and, for the run target, every record number and name that a record line 1 or 2 gave.
struct table {
  bool header_ok = false;
  int passes = 0;
  std::int16_t total = 0;
  entry entries[100];
  station working;  // as the last pass left it
  std::string printed;
  std::vector<std::int32_t> numbers;
  std::vector<std::string> names;
};

inline void load(std::string_view raw, table& t) {
  line_reader in(raw);
  std::string header_1, header_2;
  in.read(80, header_1);
  in.read(80, header_2);
  t.header_ok = header_is_right(header_1, header_2);
  if (!t.header_ok) return;

  // A line that does not convert leaves the value the previous pass read.
  std::uint32_t number = 0;
  std::string name;
  station& w = t.working;
  auto as_long = [](const std::string& line, std::uint32_t& value) {
    const char* p = line.c_str();
    std::int32_t v = 0;
    if (long_conv(p, 0, v)) value = static_cast<std::uint32_t>(v);
  };
  auto as_real = [](const std::string& line, double& value) {
    const char* p = line.c_str();
    real_conv(p, 0, value);
  };
  while (!in.eof()) {
    if (t.passes < INT16_MAX) ++t.passes;
    std::string line[17];
    for (auto& l : line) in.read(80, l);

    const char* p = line[0].c_str();
    std::int32_t v = 0;
    bool numbered = long_conv(p, 0, v);
    if (numbered) {
      number = static_cast<std::uint32_t>(v);
      t.numbers.push_back(v);
    }
    p = line[1].c_str();
    if (string_conv(p, 13, name, 14)) t.names.push_back(name);
    as_long(line[2], w.ALon);
    as_long(line[3], w.ALat);
    as_long(line[4], w.AOSMode);
    as_long(line[5], w.TransMode);
    as_real(line[6], w.RX1Freq);
    as_real(line[7], w.RX2Freq);
    as_long(line[8], w.RXMode);
    as_long(line[9], w.RXAddress);
    as_long(line[10], w.RXDoppler);
    as_real(line[11], w.TX1Freq);
    as_real(line[12], w.TX2Freq);
    as_long(line[13], w.TXMode);
    as_long(line[14], w.TXAddress);
    as_long(line[15], w.TXDoppler);

    auto index = static_cast<std::int32_t>(number);
    if (index < 0 || index >= 100) {
      if (numbered) {
        t.printed +=
            "Record number " + std::to_string(index) + " is outside 0 to 99 and is ignored\n";
      }
      continue;
    }
    entry& e = t.entries[index];
    e.rec_num = static_cast<std::int16_t>(number);
    e.rec_name = name + "\n";
    e.values = w;
    e.values.RXMode &= 0xFFFFu;
    e.values.RXAddress &= 0xFFFFu;
    e.values.RXDoppler &= 0xFFFFu;
  }
  t.total = static_cast<std::int16_t>(t.passes);
  if (t.passes > 100) {
    t.printed +=
        "\nWARNING !!!\n"
        "Your VELKRAN4.CFG File has more than 99 entries. \n"
        "Only the first 99 will be entered\n"
        "Press any key to continue\n"
        "\n\n";
    t.total = 100;
  }
}

}  // namespace ref
