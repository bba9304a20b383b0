#include "platform/lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/commit_journal.h"
#include "platform/replace.h"
#include "platform/system.h"

namespace platform {

void file_lock::take(int cfg, std::span<const char* const> names, io_ops& io, bool wait) {
  release();
  io_ = &io;
  auto add = [this](int fd, const file_status& st, std::string path) {
    for (const folder& f : folders_) {
      if (same_file(f.st, st)) {
        io_->close(fd);
        return;
      }
    }
    folders_.push_back({fd, st, std::move(path)});
  };
  int here = OpenFolder(io, AT_FDCWD, ".");
  file_status st;
  if (here >= 0 && io.stat(here, "", st) == 0) {
    add(here, st, ".");
  } else if (here >= 0) {
    io.close(here);
  }
  for (const char* name : names) {
    replacement_file f;
    file_status target;
    // A folder that cannot be told from one already held is left unlocked: a second lock on
    // the same folder would wait for this run's own.
    if (!f.find(name, io, target) || f.dir_ < 0 || io.stat(f.dir_, "", st) != 0) continue;
    add(f.dir_, st, f.where_);
    f.dir_ = -1;
  }
  // One order for every run: by device, then inode.
  std::sort(folders_.begin(), folders_.end(), [](const folder& a, const folder& b) {
    return a.st.dev != b.st.dev ? a.st.dev < b.st.dev : a.st.ino < b.st.ino;
  });
  if (!wait) return;
  // A descriptor of its own for velkran4.cfg: the lock lasts until the last one on it closes.
  cfg_ = io.dup(cfg);
  std::vector<int> order{cfg_};
  for (const folder& f : folders_) order.push_back(f.fd);
  constexpr int kQuietMs = 1000, kStepMs = 50;
  int waited = 0;
  bool said = false;
  for (int fd : order) {
    if (fd < 0) continue;
    // Where the file system keeps no locks, the run goes on without.
    while (io.flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
      if (waited < kQuietMs) {
        io.sleep_ms(kStepMs);
        waited += kStepMs;
        continue;
      }
      if (!said) {
        (void)std::fputs("velkran4: waiting for another run in this folder to finish\n", stderr);
        (void)std::fflush(stderr);
        said = true;
      }
      (void)io.flock(fd, LOCK_EX);
      break;
    }
  }
}

void file_lock::release() {
  if (cfg_ >= 0) io_->close(cfg_);
  cfg_ = -1;
  for (const folder& f : folders_) io_->close(f.fd);
  folders_.clear();
}

}  // namespace platform
