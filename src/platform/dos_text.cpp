#include "platform/dos_text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/lanes.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr std::size_t kBlock = kTextBlock;
constexpr char kCtrlZ = 0x1A;

// The block is searched and copied sixteen bytes at a time (platform/lanes.h, low_bytes): one
// pass finds every byte that needs a look of its own, so that a line ending in CR LF costs what
// one ending in LF costs.

[[gnu::always_inline]] inline bool above_ctrl_z(char c) {
  return static_cast<unsigned char>(c) > static_cast<unsigned char>(kCtrlZ);
}

// Copies the bytes at `p` above Ctrl-Z, at most `limit` of them, and returns how many; `left`
// (at least `limit`) can be read. Fewer than kStretch bytes before the block's end go one by
// one, so that nothing past the block is read.
[[gnu::always_inline]] inline std::size_t take_plain(char* out, const char* p, std::size_t limit,
                                                     std::size_t left) {
  std::size_t i = 0;
  for (; limit - i >= kStretch; i += kStretch) {
    stretch v;
    std::memcpy(&v, p + i, kStretch);
    lanes found = low_bytes(v);
    if (any(found)) {
      std::size_t at = first_of(found);
      copy_few(out + i, p + i, at);
      return i + at;
    }
    std::memcpy(out + i, &v, kStretch);
  }
  if (left - i >= kStretch) {
    // Room for fewer than kStretch bytes more, but as many to look at.
    stretch v;
    std::memcpy(&v, p + i, kStretch);
    std::size_t take = std::min(first_of(low_bytes(v)), limit - i);
    copy_few(out + i, p + i, take);
    return i + take;
  }
  while (i < limit && above_ctrl_z(p[i])) {
    out[i] = p[i];
    ++i;
  }
  return i;
}

}  // namespace

bool dos_reader::open(int fd, io_ops& io) {
  close();
  io_ = &io;
  fd_ = fd;
  buf_ = std::make_unique_for_overwrite<char[]>(kBlock);
  pos_ = len_ = 0;
  next_line_ = piece_line_ = 1;
  drained_ = eof_ = failed_ = cut_ = false;
  fill();
  return !failed_;
}

const char* mark_name(byte_order_mark mark) {
  switch (mark) {
    case byte_order_mark::utf8:
      return "UTF-8 text, with the byte-order mark EF BB BF";
    case byte_order_mark::utf16le:
      return "UTF-16LE text, with the byte-order mark FF FE";
    case byte_order_mark::utf16be:
      return "UTF-16BE text, with the byte-order mark FE FF";
    case byte_order_mark::utf32le:
      return "UTF-32LE text, with the byte-order mark FF FE 00 00";
    case byte_order_mark::utf32be:
      return "UTF-32BE text, with the byte-order mark 00 00 FE FF";
    case byte_order_mark::none:
      break;
  }
  return "";
}

byte_order_mark dos_reader::mark() {
  if (!is_open() || pos_ != 0 || next_line_ != 1) return byte_order_mark::none;
  // The longer mark first where one begins another.
  static constexpr std::string_view kMarks[] = {"\xEF\xBB\xBF", std::string_view("\xFF\xFE\0\0", 4),
                                                "\xFF\xFE", "\xFE\xFF",
                                                std::string_view("\0\0\xFE\xFF", 4)};
  static constexpr byte_order_mark kKinds[] = {byte_order_mark::utf8, byte_order_mark::utf32le,
                                               byte_order_mark::utf16le, byte_order_mark::utf16be,
                                               byte_order_mark::utf32be};
  // A pipe may give the first bytes one at a time: while the block holds no more than the
  // start of a mark, it is topped up. A file that begins otherwise is never read further here.
  auto begins_one = [this] {
    std::string_view have(buf_.get(), len_);
    return std::any_of(std::begin(kMarks), std::end(kMarks), [have](std::string_view m) {
      return !have.empty() && have.size() < m.size() && m.starts_with(have);
    });
  };
  while (!drained_ && !failed_ && begins_one()) {
    ssize_t got = io_->read(fd_, buf_.get() + len_, kBlock - len_);
    if (got < 0) {
      failed_ = true;
    } else if (got == 0) {
      drained_ = true;
    } else {
      len_ += static_cast<std::size_t>(got);
    }
  }
  std::string_view have(buf_.get(), len_);
  for (std::size_t i = 0; i < std::size(kMarks); ++i) {
    if (have.starts_with(kMarks[i])) return kKinds[i];
  }
  return byte_order_mark::none;
}

byte_order_mark dos_reader::take_mark() {
  byte_order_mark found = mark();
  if (found == byte_order_mark::utf8) pos_ = 3;
  return found;
}

bool dos_reader::fill() {
  if (drained_ || failed_) return false;
  ssize_t got = io_->read(fd_, buf_.get(), kBlock);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(got);
  if (got == 0) drained_ = true;
  return got > 0;
}

std::size_t dos_reader::read_line(char* out, std::size_t size) {
  if (!is_open() || size == 0) return 0;
  piece_line_ = next_line_;
  // Most lines stand whole in the block and end in LF or CR LF: one pass, one copy.
  const char* p = buf_.get() + pos_;
  const std::size_t left = len_ - pos_;
  const std::size_t limit = std::min(left, size - 1);
  std::size_t n = take_plain(out, p, limit, left);
  if (n < limit) {
    const std::size_t end = line_end_at(p, n, left);
    if (end != 0) {
      out[n] = '\n';
      out[n + 1] = '\0';
      pos_ += n + end;
      cut_ = false;
      ++next_line_;
      return n + 1;
    }
  }
  pos_ += n;
  return read_rest(out, size, n);
}

// view_line() of a line its quick way does not settle: a tab or a NUL in it, a CR, a Ctrl-Z, or
// fewer than sixteen bytes to look at.
bool dos_reader::view_rest(std::size_t most, bool lf_only, std::string_view& line) {
  if (!is_open()) return false;
  const char* p = buf_.get() + pos_;
  const std::size_t left = len_ - pos_;
  const std::size_t limit = std::min(left, most);
  std::size_t i = 0;
  for (;;) {
    for (; limit - i >= kStretch; i += kStretch) {
      const lanes found = low_bytes(load_stretch(p + i));
      if (any(found)) {
        i += first_of(found);
        break;
      }
    }
    while (i < limit && above_ctrl_z(p[i])) ++i;
    if (i < limit && p[i] != '\n' && p[i] != '\r' && p[i] != kCtrlZ) {
      ++i;  // a tab, a NUL: plain bytes
      continue;
    }
    break;
  }
  return take_view(p, i, left, lf_only, line);
}

// The general way, byte by byte where need be, on from the `n` plain bytes already taken.
std::size_t dos_reader::read_rest(char* out, std::size_t size, std::size_t n) {
  const std::size_t room = size - 1;
  bool line_end = false;
  while (n < room) {
    if (pos_ == len_ && !fill()) {
      // The read tried to take a character and found none; only that sets the indicator.
      if (!failed_) eof_ = true;
      break;
    }
    const char* p = buf_.get() + pos_;
    std::size_t left = len_ - pos_;
    std::size_t plain = take_plain(out + n, p, std::min(left, room - n), left);
    n += plain;
    pos_ += plain;
    if (n == room || pos_ == len_) continue;
    char c = p[plain];
    ++pos_;
    if (c == '\n') {
      out[n++] = c;
      line_end = true;
      break;
    }
    if (c == '\r') continue;  // a CR vanishes wherever it stands
    if (c == kCtrlZ) {
      // Ctrl-Z ends the file even if bytes follow it.
      drained_ = true;
      eof_ = true;
      pos_ = len_ = 0;
      break;
    }
    out[n++] = c;
  }
  if (failed_) {
    out[n] = '\0';
    return 0;
  }
  if (n == 0) return 0;
  out[n] = '\0';
  cut_ = !line_end;
  if (line_end) ++next_line_;
  return n;
}

bool open_text(dos_reader& reader, const char* path, io_ops& io) {
  int fd = io.open(AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
  return fd >= 0 && reader.open(fd, io);
}

void dos_reader::close() {
  if (fd_ >= 0) io_->close(fd_);
  fd_ = -1;
  buf_.reset();
}

void dos_writer::open(int fd, io_ops& io) {
  close();
  io_ = &io;
  fd_ = fd;
  write_back_every_ = unwritten_ = 0;
  buf_ = std::make_unique_for_overwrite<char[]>(kBlock);
  len_ = 0;
  failed_ = false;
  error_ = 0;
}

void dos_writer::fail(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
}

void dos_writer::write(std::string_view text) {
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  while (!text.empty()) {
    // Room for the longest step below: a run of plain bytes, or CR LF.
    if (kBlock - len_ < 2) flush();
    std::size_t room = kBlock - len_ - 1;
    std::size_t take = text.size() < room ? text.size() : room;
    const void* nl = std::memchr(text.data(), '\n', take);
    std::size_t plain =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : take;
    std::memcpy(buf_.get() + len_, text.data(), plain);
    len_ += plain;
    text.remove_prefix(plain);
    if (nl) {
      buf_[len_++] = '\r';
      buf_[len_++] = '\n';
      text.remove_prefix(1);
    }
  }
}

void dos_writer::write_line(std::string_view text) {
  if (fd_ < 0 || text.size() + 2 > kBlock) {
    write(text);
    write("\n");
    return;
  }
  if (kBlock - len_ < text.size() + 2) flush();
  std::memcpy(buf_.get() + len_, text.data(), text.size());
  len_ += text.size();
  buf_[len_++] = '\r';
  buf_[len_++] = '\n';
}

void dos_writer::put_rest(std::string_view bytes) {
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  while (!bytes.empty()) {
    if (len_ == kBlock) flush();
    std::size_t take = std::min(bytes.size(), kBlock - len_);
    std::memcpy(buf_.get() + len_, bytes.data(), take);
    len_ += take;
    bytes.remove_prefix(take);
  }
}

void dos_writer::flush() {
  const char* p = buf_.get();
  std::size_t left = len_;
  len_ = 0;
  while (left > 0 && !failed_) {
    ssize_t put = io_->write(fd_, p, left);
    if (put <= 0) {
      fail(put < 0 ? errno : EIO);
      break;
    }
    p += put;
    left -= static_cast<std::size_t>(put);
    unwritten_ += static_cast<std::size_t>(put);
  }
  if (write_back_every_ > 0 && unwritten_ >= write_back_every_ && !failed_) {
    // Only a hint: where the system cannot, the sync does it all, as it would have.
    (void)io_->write_back(fd_);
    unwritten_ = 0;
  }
}

void dos_writer::abandon() {
  len_ = 0;
  if (fd_ >= 0) io_->close(fd_);
  fd_ = -1;
  buf_.reset();
}

void dos_writer::start_sync() {
  if (fd_ < 0) return;
  flush();
  if (!failed_ && unwritten_ > 0) (void)io_->write_back(fd_);
  unwritten_ = 0;
}

void dos_writer::sync() {
  if (fd_ < 0) return;
  flush();
  // EINVAL: a file that keeps nothing to flush, which loses nothing either.
  if (!failed_ && io_->fdatasync(fd_) != 0 && errno != EINVAL) fail(errno);
}

bool dos_writer::close() {
  if (fd_ < 0) return false;
  flush();
  if (io_->close(fd_) != 0) fail(errno);
  fd_ = -1;
  buf_.reset();
  return !failed_;
}

}  // namespace platform
