#include "platform/dos_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace platform {
namespace {

constexpr std::size_t kBlock = std::size_t{64} * 1024;
constexpr char kCtrlZ = 0x1A;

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

bool dos_reader::fill() {
  if (drained_ || failed_) return false;
  ssize_t got = io_->read(fd_, buf_.get(), kBlock);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(got);
  special_ = next_special(0);
  if (got == 0) drained_ = true;
  return got > 0;
}

// The block is searched for CR and Ctrl-Z once, not once a line: the bytes before the next of
// them can only end a line with a line end.
std::size_t dos_reader::next_special(std::size_t from) const {
  const char* block = buf_.get();
  const void* cr = std::memchr(block + from, '\r', len_ - from);
  std::size_t at = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - block) : len_;
  const void* z = std::memchr(block + from, kCtrlZ, at - from);
  return z ? static_cast<std::size_t>(static_cast<const char*>(z) - block) : at;
}

std::size_t dos_reader::read_line(char* out, std::size_t size) {
  if (!is_open() || size == 0) return 0;
  const std::size_t room = size - 1;
  piece_line_ = next_line_;
  // Most lines stand whole in the block, before its next CR or Ctrl-Z: one search, one copy.
  if (pos_ < special_ && special_ <= len_) {
    const char* p = buf_.get() + pos_;
    std::size_t plain = std::min(special_ - pos_, room);
    if (const void* nl = std::memchr(p, '\n', plain)) {
      auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1;
      std::memcpy(out, p, n);
      out[n] = '\0';
      pos_ += n;
      cut_ = false;
      ++next_line_;
      return n;
    }
  }
  std::size_t n = 0;
  bool line_end = false;
  while (n < room && !line_end) {
    if (pos_ == len_ && !fill()) {
      // The read tried to take a character and found none; only that sets the indicator.
      if (!failed_) eof_ = true;
      break;
    }
    const char* p = buf_.get() + pos_;
    const char* end = buf_.get() + len_;
    while (p != end && n < room) {
      // Plain bytes go over a stretch at a time, up to the room left, the line end, or the
      // next byte that needs a look of its own.
      const char* limit = p + std::min(static_cast<std::size_t>(end - p), room - n);
      const char* stop = std::min<const char*>(limit, buf_.get() + special_);
      const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
      const char* plain_end = nl ? static_cast<const char*>(nl) : stop;
      std::memcpy(out + n, p, static_cast<std::size_t>(plain_end - p));
      n += static_cast<std::size_t>(plain_end - p);
      p = plain_end;
      if (p == end || n == room) break;
      char c = *p++;
      if (c == '\r') {
        special_ = next_special(static_cast<std::size_t>(p - buf_.get()));
        continue;
      }
      if (c == kCtrlZ) {
        // Ctrl-Z ends the file even if bytes follow it.
        drained_ = true;
        eof_ = true;
        p = end;
        len_ = special_ = 0;
        break;
      }
      out[n++] = c;
      if (c == '\n') {
        line_end = true;
        break;
      }
    }
    if (len_ == 0) {
      pos_ = 0;
      break;
    }
    pos_ = static_cast<std::size_t>(p - buf_.get());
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

void dos_writer::put(std::string_view bytes) {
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
      failed_ = true;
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

void dos_writer::sync() {
  if (fd_ < 0) return;
  flush();
  // EINVAL: a file that keeps nothing to flush, which loses nothing either.
  if (!failed_ && io_->fdatasync(fd_) != 0 && errno != EINVAL) failed_ = true;
}

bool dos_writer::close() {
  if (fd_ < 0) return false;
  flush();
  if (io_->close(fd_) != 0) failed_ = true;
  fd_ = -1;
  buf_.reset();
  return !failed_;
}

}  // namespace platform
