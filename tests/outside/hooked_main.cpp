// velkran4 with hooks in its system calls, for the tests that meet a run from outside: it can
// stop itself just before a chosen call, so a test can signal it at that very point instead of
// by timing luck, or make a chosen call fail as a real system would.
//
//   VELKRAN4_HOOKS="CALL[@FILE]:N:ACTION[,...]"
//
// CALL is a call of the seam (open, read, write, close, stat, rename, link, unlink, fdatasync,
// fsync, flock, ...), or "*" for every call of whatever kind; @FILE counts only the calls on a
// file whose name begins with FILE (the name passed, or for a descriptor the name it was opened
// under); N counts from 1. ACTION is "stop" (before the call, which then goes ahead once let
// go: see hooks.h), a signal by name (SIGKILL, SIGINT, SIGTERM: raised just before the call,
// which goes ahead if the process lives on), or an errno value by name (EIO, ENOSPC, EBUSY,
// EPERM, EXDEV, ENOLCK, EINVAL, EMLINK, EACCES, EROFS, ENOTSUP, ENOSYS): the call fails with
// it; with "+" after the name (EIO+), that call and every later one that the hook counts fail.
//
// VELKRAN4_HOOKS_TRACE names a file that gets one line per call, "CALL FILE", for a test to
// count a run's calls and name the Nth.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/command.h"
#include "hooks.h"

namespace {

struct Hook {
  std::string call;
  std::string file;  // empty: any
  int nth = 0;
  int seen = 0;
  int error = 0;  // 0: stop, or raise `signal`
  int signal = 0;
  bool lasting = false;
};

int ErrnoNamed(const std::string& name) {
  static const std::pair<const char*, int> kNames[] = {
      {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EBUSY", EBUSY},     {"EPERM", EPERM},
      {"EXDEV", EXDEV},   {"ENOLCK", ENOLCK}, {"EINVAL", EINVAL},   {"EMLINK", EMLINK},
      {"EACCES", EACCES}, {"EROFS", EROFS},   {"ENOTSUP", ENOTSUP}, {"ENOSYS", ENOSYS}};
  for (const auto& [n, e] : kNames) {
    if (name == n) return e;
  }
  return std::atoi(name.c_str());
}

std::vector<Hook> ParseHooks(const char* text) {
  std::vector<Hook> hooks;
  std::string all = text ? text : "";
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    std::string one = all.substr(at, end - at);
    at = end + 1;
    std::size_t c1 = one.find(':');
    std::size_t c2 = one.find(':', c1 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos) continue;
    Hook h;
    h.call = one.substr(0, c1);
    if (auto amp = h.call.find('@'); amp != std::string::npos) {
      h.file = h.call.substr(amp + 1);
      h.call.resize(amp);
    }
    h.nth = std::atoi(one.substr(c1 + 1, c2 - c1 - 1).c_str());
    std::string action = one.substr(c2 + 1);
    if (!action.empty() && action.back() == '+') {
      h.lasting = true;
      action.pop_back();
    }
    if (action == "SIGKILL" || action == "SIGINT" || action == "SIGTERM") {
      // SIGKILL by its number, which the Windows headers do not name.
      h.signal = action == "SIGKILL" ? 9 : action == "SIGINT" ? SIGINT : SIGTERM;
    } else if (action != "stop") {
      h.error = ErrnoNamed(action);
    }
    hooks.push_back(h);
  }
  return hooks;
}

std::string Base(const char* name) {
  std::string s = name;
  return s.substr(s.rfind('/') + 1);
}

class hooked_io : public platform::io_ops {
 public:
  explicit hooked_io(std::vector<Hook> hooks) : hooks_(std::move(hooks)) {
    if (const char* trace = std::getenv("VELKRAN4_HOOKS_TRACE")) trace_ = std::fopen(trace, "a");
  }

  int open(int dir, const char* name, int flags, mode_t mode) override {
    return Hit("open", Base(name)) ? -1 : io_ops::open(dir, name, flags, mode);
  }
  ssize_t read(int fd, void* buf, std::size_t n) override {
    return Hit("read", NameOfFd(fd)) ? -1 : io_ops::read(fd, buf, n);
  }
  ssize_t write(int fd, const void* buf, std::size_t n) override {
    return Hit("write", NameOfFd(fd)) ? -1 : io_ops::write(fd, buf, n);
  }
  int close(int fd) override {
    bool fail = Hit("close", NameOfFd(fd));
    int r = io_ops::close(fd);
    return fail ? -1 : r;
  }
  int stat(int dir, const char* name, platform::file_status& st) override {
    return Hit("stat", Base(name)) ? -1 : io_ops::stat(dir, name, st);
  }
  int rename(int from_dir, const char* from, int to_dir, const char* to) override {
    return Hit("rename", Base(to)) ? -1 : io_ops::rename(from_dir, from, to_dir, to);
  }
  int link(int from_dir, const char* from, int to_dir, const char* to) override {
    return Hit("link", Base(from)) ? -1 : io_ops::link(from_dir, from, to_dir, to);
  }
  int unlink(int dir, const char* name) override {
    return Hit("unlink", Base(name)) ? -1 : io_ops::unlink(dir, name);
  }
  int fdatasync(int fd) override {
    return Hit("fdatasync", NameOfFd(fd)) ? -1 : io_ops::fdatasync(fd);
  }
  int fsync(int fd) override { return Hit("fsync", NameOfFd(fd)) ? -1 : io_ops::fsync(fd); }
  int flock(int fd, int op) override {
    return Hit("flock", NameOfFd(fd)) ? -1 : io_ops::flock(fd, op);
  }
  int access(int dir, const char* name, int mode) override {
    return Hit("access", Base(name)) ? -1 : io_ops::access(dir, name, mode);
  }
  ssize_t readlink(int dir, const char* name, char* buf, std::size_t n) override {
    return Hit("readlink", Base(name)) ? -1 : io_ops::readlink(dir, name, buf, n);
  }
  int fchmod(int fd, mode_t mode) override {
    return Hit("fchmod", NameOfFd(fd)) ? -1 : io_ops::fchmod(fd, mode);
  }
  int fchown(int fd, uid_t uid, gid_t gid) override {
    return Hit("fchown", NameOfFd(fd)) ? -1 : io_ops::fchown(fd, uid, gid);
  }
  int set_blocking(int fd) override {
    return Hit("set_blocking", NameOfFd(fd)) ? -1 : io_ops::set_blocking(fd);
  }
  int write_back(int fd) override {
    return Hit("write_back", NameOfFd(fd)) ? -1 : io_ops::write_back(fd);
  }
  int dup(int fd) override { return Hit("dup", NameOfFd(fd)) ? -1 : io_ops::dup(fd); }
  int list(int dir, std::vector<std::string>& names) override {
    return Hit("list", NameOfFd(dir)) ? -1 : io_ops::list(dir, names);
  }

 private:
  // True if the call is to fail (errno set); a stop happens here and the call goes ahead.
  bool Hit(const char* call, const std::string& file) {
    if (trace_ != nullptr) {
      (void)std::fprintf(trace_, "%s %s\n", call, file.c_str());
      (void)std::fflush(trace_);
    }
    for (Hook& h : hooks_) {
      if ((h.call != call && h.call != "*") || file.rfind(h.file, 0) != 0) continue;
      ++h.seen;
      if (h.seen != h.nth && !(h.lasting && h.seen > h.nth)) continue;
      if (h.signal != 0) {
        (void)::raise(h.signal);
        continue;
      }
      if (h.error == 0) {
        StopHere();
        continue;
      }
      errno = h.error;
      return true;
    }
    return false;
  }

  std::vector<Hook> hooks_;
  std::FILE* trace_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  hooked_io io(ParseHooks(std::getenv("VELKRAN4_HOOKS")));
  auto run = std::make_unique<Run>();
  run->io = &io;
  return MainOfCommandLine(*run, argc, argv);
}
