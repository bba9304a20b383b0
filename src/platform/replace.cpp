#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own bound on a chain of symbolic links

std::string dir_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where a chain of symbolic links from `name` ends; empty if it does not end.
std::string follow_links(const char* name) {
  std::string path = name;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    ssize_t len = readlink(path.c_str(), link, sizeof link);
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof link) return {};
    std::string to(link, static_cast<std::size_t>(len));
    path = to[0] == '/' ? to : dir_of(path).append(to);
  }
  return {};
}

}  // namespace

bool replacement_file::open(const char* name, io_ops& io) {
  discard();
  target_ = follow_links(name);
  if (target_.empty()) return false;
  struct stat st {};
  bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written as it is; there is no file to replace there.
    if (S_ISDIR(st.st_mode)) return false;
    int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    out_.open(fd, io);
    return true;
  }
  if (exists) {
    // fopen "w" would fail on a file we may not write to; so does this, and before any change.
    int probe = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (probe < 0) return false;
    ::close(probe);
  }
  std::string base = target_.substr(dir_of(target_).size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    (void)std::snprintf(suffix, sizeof suffix, ".%ld.%d.tmp", static_cast<long>(getpid()), attempt);
    std::string temp = dir_of(target_) + base + suffix;
    // 0666 less the umask, as fopen gives a new file.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    temp_ = temp;
    // Written in place, the old file kept its owner; so does its replacement, where we may
    // give it (root may; anyone else already owns what they create). The mode comes after,
    // since a change of owner clears the set-id bits.
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
      (void)fchown(fd, st.st_uid, st.st_gid);
    }
    if (exists && fchmod(fd, st.st_mode & 07777) != 0) {
      ::close(fd);
      discard();
      return false;
    }
    out_.open(fd, io);
    return true;
  }
  return false;
}

bool replacement_file::commit() {
  if (out_.is_open() || out_.failed()) return false;
  if (temp_.empty()) return true;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  temp_.clear();
  return true;
}

void replacement_file::discard() {
  out_.abandon();
  if (!temp_.empty()) (void)std::remove(temp_.c_str());
  temp_.clear();
}

}  // namespace platform
