// The system calls that the run makes on files, behind one small interface, so that a test can
// make any of them fail on cue, or stop the process at one of them, without touching the C
// library. Names and flags are those of the calls they stand for; every name is taken relative
// to a folder's descriptor (AT_FDCWD: the current one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/system.h"

namespace platform {

// What the run needs to know of a file, as stat gives it.
struct file_status {
  mode_t mode = 0;  // type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::uint64_t size = 0;   // in bytes
  bool mount_root = false;  // something is mounted on this name: it can only be written in place
};

// What kind of file system holds a file: statfs(2)'s f_type, and for a FUSE mount the
// subtype its mount names ("fusefat" of "fuse.fusefat"), which is all FUSE tells of it.
struct file_system_kind {
  std::uint64_t type = 0;
  std::string subtype;
};

// Whether two statuses are of one file: the same device and inode numbers.
inline bool same_file(const file_status& a, const file_status& b) {
  return a.dev == b.dev && a.ino == b.ino;
}

class io_ops {
 public:
  virtual ~io_ops() = default;
  virtual int open(int dir, const char* name, int flags, mode_t mode = 0);  // openat(2)
  virtual ssize_t read(int fd, void* buf, std::size_t n);                   // read(2)
  virtual ssize_t write(int fd, const void* buf, std::size_t n);            // write(2)
  virtual int close(int fd);                                                // close(2)
  // fstatat(2) without following a final link; an empty name is `dir` itself.
  virtual int stat(int dir, const char* name, file_status& st);
  virtual int access(int dir, const char* name, int mode);  // faccessat(2), effective ids
  virtual ssize_t readlink(int dir, const char* name, char* buf, std::size_t n);   // readlinkat(2)
  virtual int rename(int from_dir, const char* from, int to_dir, const char* to);  // renameat(2)
  virtual int link(int from_dir, const char* from, int to_dir, const char* to);    // linkat(2)
  virtual int unlink(int dir, const char* name);                                   // unlinkat(2)
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t uid, gid_t gid);
  // fstatfs(2), and for a FUSE mount its line of /proc/self/mountinfo, read through open and
  // read; -1 where the system tells no kind (Windows, whose files keep no modes of this kind).
  virtual int file_system(int fd, file_system_kind& kind);
  virtual int set_blocking(int fd);  // fcntl(2): O_NONBLOCK off
  // fcntl(2) F_GETFL: 1 where every write goes to the file's end (O_APPEND, as ">>" opens it),
  // 0 where not, -1 where that cannot be told (Windows, whose shells seek to the end instead).
  virtual int appends(int fd);
  virtual int write_back(int fd);  // sync_file_range(2): start writing out, do not wait
  virtual int fdatasync(int fd);
  virtual int fsync(int fd);
  virtual int dup(int fd);
  virtual int flock(int fd, int op);  // flock(2), waiting through signals
  virtual void sleep_ms(int ms);      // nanosleep(2)
  // The names in folder `dir`, "." and ".." left out; -1 if it cannot be read.
  virtual int list(int dir, std::vector<std::string>& names);
  // Today, as time(2) gives it; SOURCE_DATE_EPOCH, when set, stands in for it, so that what is
  // said of dates can be reproduced.
  virtual std::time_t now();
  // The current folder's full name, as getcwd(3) gives it (in UTF-8); empty if it cannot be had.
  virtual std::string current_folder();
};

// The name in folder `dir` that stands for `name`: `name` itself where it exists, or else the
// folder's entry equal to it without regard to ASCII case, as DOS found names (of several, the
// first in byte order). Empty if there is none; `matches` counts those of other case.
std::string find_name(io_ops& io, int dir, const char* name, int& matches);

// The real thing; it holds no state.
io_ops& system_io();

}  // namespace platform
