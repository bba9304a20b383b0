/*
 * Carries out the io_ops calls on Linux, mostly one system call each, with -1 and errno passed
 * straight back on failure. The calls that retry on EINTR are open, read, write and flock, so a
 * signal does not surface there as an error. Only file_system builds on other methods: it takes
 * the device from stat, then finds that device's line in the mount table through open, read and
 * close. Nothing is kept between calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/io.h"

namespace platform {
namespace {

constexpr std::uint64_t kFuseMagic = 0x65735546;
// Tested before each read, so the text can pass it by up to one buffer less a byte.
constexpr std::size_t kMountInfoMax = std::size_t{4} << 20;

// The field after `n` blanks of a mountinfo line, empty if the line is shorter.
std::string_view Field(std::string_view line, int n) {
  // On "36 25 0:44 /" with n = 2 this drops "36 ", then "25 ", and leaves "0:44" as the field.
  for (; n > 0; --n) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {};
    line.remove_prefix(blank + 1);
  }
  return line.substr(0, line.find(' '));
}

}  // namespace

int io_ops::open(int dir, const char* name, int flags, mode_t mode) {
  for (;;) {
    int fd = ::openat(dir, name, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

ssize_t io_ops::read(int fd, void* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t io_ops::write(int fd, const void* buf, std::size_t n) {
  for (;;) {
    // A signal after some bytes are written gives a short count, not EINTR, so the retry writes
    // nothing twice; the caller must write the rest.
    ssize_t put = ::write(fd, buf, n);
    if (put >= 0 || errno != EINTR) return put;
  }
}

// Not retried on EINTR: Linux has already freed the descriptor, and its number may be in use
// again.
int io_ops::close(int fd) { return ::close(fd); }

int io_ops::stat(int dir, const char* name, file_status& st) {
  struct statx sx {};
  int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
  if (::statx(dir, name, flags,
              STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_INO | STATX_SIZE, &sx) != 0) {
    return -1;
  }
  st.mode = sx.stx_mode;
  st.uid = sx.stx_uid;
  st.gid = sx.stx_gid;
  // Major number above, minor below: 8:1 becomes 0x800000001. file_system splits it the same way.
  st.dev = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  st.ino = sx.stx_ino;
  st.size = sx.stx_size;
  // A file mounted on a name of the same file system shows the same device; the kernel marks it.
  st.mount_root = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return 0;
}

int io_ops::access(int dir, const char* name, int mode) {
  return ::faccessat(dir, name, mode, AT_EACCESS);
}

ssize_t io_ops::readlink(int dir, const char* name, char* buf, std::size_t n) {
  return ::readlinkat(dir, name, buf, n);
}

int io_ops::rename(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat(from_dir, from, to_dir, to);
}

int io_ops::link(int from_dir, const char* from, int to_dir, const char* to) {
  // With no flags a symbolic link is itself linked, not its target. An existing `to` fails with
  // EEXIST, where rename would replace it.
  return ::linkat(from_dir, from, to_dir, to, 0);
}

int io_ops::unlink(int dir, const char* name) { return ::unlinkat(dir, name, 0); }

int io_ops::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int io_ops::fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }

int io_ops::file_system(int fd, file_system_kind& kind) {
  struct statfs sf {};
  if (::fstatfs(fd, &sf) != 0) return -1;
  // The numbers are of 32 bits, which a signed word of 32 bits would show as negative.
  kind.type = static_cast<std::uint64_t>(sf.f_type) & 0xFFFFFFFFu;
  kind.subtype.clear();
  file_status st;
  // From here on failures still return 0, since the type is known; the subtype just stays empty.
  if (kind.type != kFuseMagic || stat(fd, "", st) != 0) return 0;
  // "36 25 0:44 / /mnt rw,nosuid - fuse.fusefat /dev/loop0 rw,...": the mount of the file's
  // device, and after the dash its type.
  int in = open(AT_FDCWD, "/proc/self/mountinfo", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return 0;
  std::string text;
  char buf[16384];
  for (ssize_t got; text.size() < kMountInfoMax && (got = read(in, buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(got));
  }
  close(in);
  const std::string dev = std::to_string(st.dev >> 32) + ":" + std::to_string(st.dev & 0xFFFFFFFFu);
  for (std::string_view all = text; !all.empty();) {
    std::string_view line = all.substr(0, all.find('\n'));
    // The last line may lack a newline; then everything left is dropped, which ends the loop.
    all.remove_prefix(line.size() < all.size() ? line.size() + 1 : all.size());
    std::size_t dash = line.find(" - ");
    if (Field(line, 2) != dev || dash == std::string_view::npos) continue;
    // Counted from the dash, because the number of optional fields before it varies.
    std::string_view type = Field(line.substr(dash + 3), 0);
    std::size_t dot = type.find('.');
    if (dot != std::string_view::npos) kind.subtype = type.substr(dot + 1);
    break;
  }
  return 0;
}

int io_ops::appends(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return (flags & O_APPEND) != 0 ? 1 : 0;
}

int io_ops::set_blocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // F_SETFL replaces the status flags as a whole, so the others, such as O_APPEND, are read first
  // and kept.
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int io_ops::write_back(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

int io_ops::fdatasync(int fd) { return ::fdatasync(fd); }

int io_ops::fsync(int fd) { return ::fsync(fd); }

// The copy gets a number of 3 or more, so it cannot become a standard stream that happens to be
// closed.
int io_ops::dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

int io_ops::flock(int fd, int op) {
  for (;;) {
    int r = ::flock(fd, op);
    if (r == 0 || errno != EINTR) return r;
  }
}

void io_ops::sleep_ms(int ms) {
  // 1500 ms gives 1 s and 500000000 ns.
  timespec span{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  (void)::nanosleep(&span, nullptr);
}

int io_ops::list(int dir, std::vector<std::string>& names) {
  // The stream takes its own descriptor over, so the folder's stays open for the caller.
  int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
  if (d == nullptr) {
    // A failed fdopendir leaves the descriptor with us to close.
    if (fd >= 0) ::close(fd);
    return -1;
  }
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(d);
  return 0;
}

std::string io_ops::current_folder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace platform
