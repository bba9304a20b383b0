// DOS text files on a POSIX system: the reader drops every CR and stops at Ctrl-Z, the writer
// ends each line with CR LF. Both hand the stages what fgets, feof and fprintf gave them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/io.h"
#include "platform/lanes.h"

namespace platform {

// What a reader reads, and a writer writes, in one system call.
inline constexpr std::size_t kTextBlock = std::size_t{64} * 1024;

// What a text file's first bytes say of its encoding, as Windows writes one: Notepad may put a
// UTF-8 byte-order mark before the first line, and PowerShell 5's '>' writes UTF-16LE. UTF-32LE's
// mark FF FE 00 00 begins as UTF-16LE's does, and is told first: a NUL is no text's first
// character.
enum class byte_order_mark { none, utf8, utf16le, utf16be, utf32le, utf32be };
// The encoding and the mark's bytes, as a message names them: "UTF-16LE text, with the
// byte-order mark FF FE"; empty for none.
const char* mark_name(byte_order_mark mark);

// LF, CR and Ctrl-Z are all below 0x1B, so one comparison of a stretch finds every byte that
// may end a line or need a look of its own; a tab or a NUL found with them is a plain byte.
[[gnu::always_inline]] inline lanes low_bytes(const stretch& v) {
  return v <= static_cast<unsigned char>(0x1A);
}

// The length of the line end at p[i], of the `left` bytes at p: 1 for LF, 2 for CR LF (but where
// `lf_only`), 0 for none.
[[gnu::always_inline]] inline std::size_t line_end_at(const char* p, std::size_t i,
                                                      std::size_t left, bool lf_only = false) {
  if (i >= left) return 0;
  if (p[i] == '\n') return 1;
  return !lf_only && p[i] == '\r' && i + 1 < left && p[i + 1] == '\n' ? 2 : 0;
}

class dos_reader {
 public:
  dos_reader() = default;
  ~dos_reader() { close(); }
  dos_reader(const dos_reader&) = delete;
  dos_reader& operator=(const dos_reader&) = delete;

  // Takes `fd` over and reads its first block at once, so that a file which opens but cannot
  // be read (a directory) fails here and not half-way through the run.
  bool open(int fd, io_ops& io);

  // The mark at the start of the file, looked at before its first line is read (none after).
  byte_order_mark mark();
  // The same, and a UTF-8 mark is then passed over, so that it is no part of the first line; a
  // UTF-16 or UTF-32 one is left, as no line of such a file can be read anyway.
  byte_order_mark take_mark();

  // fgets: at most size - 1 characters, up to and including a line end, then a terminator.
  // Returns how many it took, NUL bytes included. When nothing is left it returns 0 and leaves
  // `out` as it was; the loaders rely on that.
  std::size_t read_line(char* out, std::size_t size);

  // The next line whole, without its line end, where it stands in the block as it is (no CR
  // but before its LF, or none at all where `lf_only`; no Ctrl-Z; at most `most` characters):
  // a view of the block, good until the next read. False, with nothing taken, where it does
  // not; read_line then takes it. The downloads' readers read so.
  bool view_line(std::size_t most, bool lf_only, std::string_view& line) {
    // Most lines: the first byte at or below Ctrl-Z, sixteen at a time, is their LF or the CR
    // of their CR LF.
    if (!is_open()) return false;
    const char* p = buf_.get() + pos_;
    const std::size_t left = len_ - pos_;
    const std::size_t limit = std::min(left, most);
    for (std::size_t i = 0; limit - i >= kStretch; i += kStretch) {
      const lanes low = low_bytes(load_stretch(p + i));
      if (!any(low)) continue;
      i += first_of(low);
      if (take_view(p, i, left, lf_only, line)) return true;
      break;
    }
    return view_rest(most, lf_only, line);
  }

  // What is left of the block as it stands, for a reader that finds whole lines in it itself,
  // good until the next read; take_lines() then says what it took: `lines` whole lines of
  // `bytes` in all, each ending in LF or CR LF, with no other CR and no Ctrl-Z among them.
  std::string_view block() const {
    return is_open() ? std::string_view(buf_.get() + pos_, len_ - pos_) : std::string_view();
  }
  void take_lines(std::size_t bytes, std::int64_t lines) {
    pos_ += bytes;
    piece_line_ = next_line_ + lines - 1;
    next_line_ += lines;
    cut_ = false;
  }
  // The file's line, from 1, where the next read begins.
  std::int64_t line_to_come() const { return next_line_; }

  // Set only by a read that tried to take a character when none was left.
  bool eof() const { return eof_; }
  // A read error; it is never taken for the end of the file.
  bool failed() const { return failed_; }
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The file's own line, from 1, where the last read began: a line longer than the buffer
  // comes in pieces, so a message can name the line of a piece.
  std::int64_t line() const { return piece_line_; }
  // The last piece read stopped before its line end (the buffer was full, or the file ended).
  bool cut() const { return cut_; }
  void close();

 private:
  bool fill();
  [[gnu::noinline]] std::size_t read_rest(char* out, std::size_t size, std::size_t n);
  bool view_rest(std::size_t most, bool lf_only, std::string_view& line);
  // view_line() of the `n` bytes at `p`, the read position with `left` bytes after it, where a
  // line end follows them: the line taken, and true; false, with nothing taken, where none does.
  [[gnu::always_inline]] bool take_view(const char* p, std::size_t n, std::size_t left,
                                        bool lf_only, std::string_view& line) {
    const std::size_t end = line_end_at(p, n, left, lf_only);
    if (end == 0) return false;
    piece_line_ = next_line_++;
    cut_ = false;
    line = std::string_view(p, n);
    pos_ += n + end;
    return true;
  }

  io_ops* io_ = nullptr;
  int fd_ = -1;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::int64_t next_line_ = 1;
  std::int64_t piece_line_ = 1;
  bool cut_ = false;
  bool drained_ = false;  // the source has nothing more (its end, or a Ctrl-Z)
  bool eof_ = false;
  bool failed_ = false;
};

class dos_writer {
 public:
  dos_writer() = default;
  ~dos_writer() { close(); }
  dos_writer(const dos_writer&) = delete;
  dos_writer& operator=(const dos_writer&) = delete;

  void open(int fd, io_ops& io);
  // Writes `text`, each "\n" as CR LF. A failure is sticky, like ferror: write freely, check once.
  void write(std::string_view text);
  // Writes `text`, which holds no line end, then CR LF: a formatted value needs no search for
  // line ends.
  void write_line(std::string_view text);
  // Writes `bytes` as they are: lines already ended with CR LF. A record's lines nearly always
  // fit the room left: one copy, inline.
  void put(std::string_view bytes) {
    if (fd_ >= 0 && !bytes.empty() && bytes.size() <= kTextBlock - len_) {
      std::memcpy(buf_.get() + len_, bytes.data(), bytes.size());
      len_ += bytes.size();
      return;
    }
    put_rest(bytes);
  }
  bool failed() const { return failed_; }
  // errno's value at the first write, flush or close that failed; 0 if none did.
  int error() const { return error_; }
  bool is_open() const { return fd_ >= 0; }
  // Writes out what is buffered and waits until the file's data is on disk.
  void sync();
  // Writes out what is buffered and asks the system to start putting it on disk, without
  // waiting: files synced one after another then go to disk together.
  void start_sync();
  // From now on, asks the system to start putting the data on disk each time `bytes` more
  // have been written, without waiting for it: the sync at the end then finds little left.
  void write_back_every(std::size_t bytes) { write_back_every_ = bytes; }
  // Flushes and closes; false if any write, a sync or the close itself failed.
  bool close();
  // Closes without writing out what is still buffered: for a file about to be removed.
  void abandon();

 private:
  void flush();
  void put_rest(std::string_view bytes);
  void fail(int error);

  io_ops* io_ = nullptr;
  int fd_ = -1;
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
  std::size_t write_back_every_ = 0;  // 0: never before the sync
  std::size_t unwritten_ = 0;         // written since the last write-back began
  bool failed_ = false;
  int error_ = 0;
};

// Opens `path` for reading as fopen "r" would; false if it cannot be opened or read.
bool open_text(dos_reader& reader, const char* path, io_ops& io);

// `s` without the blanks and tabs at its ends; the downloads' readers ask it of every value.
inline std::string_view trimmed(std::string_view s) {
  // Most have none: a byte above ' ' at each end is no blank.
  const auto above = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  if (s.empty() || (above(s.front()) && above(s.back()))) return s;
  const char* from = s.data();
  const char* to = from + s.size();
  while (from < to && (*from == ' ' || *from == '\t')) ++from;
  while (to > from && (to[-1] == ' ' || to[-1] == '\t')) --to;
  return {from, static_cast<std::size_t>(to - from)};
}

// `s` without the blanks and tabs at its end, those at its start kept. A 3LE name padded to 24
// columns ends in many: they are looked at a stretch at a time, from the end.
inline std::string_view trimmed_right(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (s.empty() || !blank(s.back())) return s;
  std::size_t n = s.size();
  for (; n >= kStretch; n -= kStretch) {
    const stretch v = load_stretch(s.data() + n - kStretch);
    const lanes kept =
        (v != static_cast<unsigned char>(' ')) & (v != static_cast<unsigned char>('\t'));
    if (any(kept)) return s.substr(0, n - kStretch + last_of(kept) + 1);
  }
  while (n > 0 && blank(s[n - 1])) --n;
  return s.substr(0, n);
}

// A line as read_line gives it, without the LF that ends it (its CR is gone already).
inline std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace platform
