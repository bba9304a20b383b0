#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "platform/process.h"

namespace platform {
namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handler, so plain memory and lock-free flags only: a slot's fields are
// written before its flag is raised, and the flag is lowered before they change again.
struct temp_slot {
  std::atomic<bool> used{false};
  int dir = -1;
  char name[kTempName] = {};
};
temp_slot temps[8];

std::atomic<void (*)()> terminal_restore{nullptr};
// Raised by the first hold: the commit has begun, and from then to the end of the process an
// ending signal is dropped, even one that comes after the hold is let go, at the last close.
std::atomic<bool> outcome_final{false};
// The masks that a block and a hold put back; one of each is in force at a time.
sigset_t block_saved;
int block_depth = 0;
sigset_t hold_saved;
int holds = 0;  // holds in force: the mask comes back, and what came is dropped, at the last

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEnding) sigaddset(&set, sig);
  return set;
}

extern "C" void OnEndingSignal(int sig) {
  if (outcome_final.load()) return;
  int saved_errno = errno;
  for (temp_slot& t : temps) {
    if (t.used.load()) (void)unlinkat(t.dir, t.name, 0);
  }
  if (void (*restore)() = terminal_restore.load()) restore();
  // Ended by the same signal, so the caller sees what happened: the signal is blocked while
  // this runs, and strikes with its default action once it returns.
  (void)std::signal(sig, SIG_DFL);
  (void)raise(sig);
  errno = saved_errno;
}

void OpenOnDevNull(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  // open takes the lowest free descriptor, which is this one. Without /dev/null (a bare
  // chroot) the root folder does: it gives neither a byte nor room for one.
  int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (got < 0) got = ::open("/", O_PATH);
  if (got >= 0 && got != fd) ::close(got);
}

}  // namespace

void prepare_process() {
  outcome_final.store(false);
  for (int fd = 0; fd < 3; ++fd) OpenOnDevNull(fd);
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction act {};
  act.sa_handler = OnEndingSignal;
  act.sa_mask = EndingSignals();
  for (int sig : kEnding) {
    struct sigaction old {};
    // A signal the caller ignores (nohup, a shell's background job) stays ignored, and a
    // handler of a program that runs this one within itself stays its own.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    (void)sigaction(sig, &act, nullptr);
  }
}

int track_temp(int dir, const char* name) {
  std::size_t len = std::strlen(name);
  if (len >= kTempName) return -1;
  for (int i = 0; i < static_cast<int>(std::size(temps)); ++i) {
    temp_slot& t = temps[i];
    if (t.used.load()) continue;
    t.dir = dir;
    std::memcpy(t.name, name, len + 1);
    t.used.store(true);
    return i;
  }
  return -1;
}

void untrack_temp(int slot) {
  if (slot >= 0 && slot < static_cast<int>(std::size(temps))) temps[slot].used.store(false);
}

bool is_tracked(const char* name) {
  for (const temp_slot& t : temps) {
    if (t.used.load() && std::strcmp(t.name, name) == 0) return true;
  }
  return false;
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

void track_terminal(void (*restore)()) { terminal_restore.store(restore); }

void untrack_terminal() { terminal_restore.store(nullptr); }

signal_block::signal_block() {
  sigset_t set = EndingSignals();
  sigset_t saved;
  (void)sigprocmask(SIG_BLOCK, &set, &saved);
  if (block_depth++ == 0) block_saved = saved;
}

signal_block::~signal_block() {
  if (--block_depth == 0) (void)sigprocmask(SIG_SETMASK, &block_saved, nullptr);
}

void signal_hold::hold() {
  if (held_) return;
  sigset_t set = EndingSignals();
  sigset_t saved;
  (void)sigprocmask(SIG_BLOCK, &set, &saved);
  if (holds++ == 0) hold_saved = saved;
  held_ = true;
  outcome_final.store(true);
}

void signal_hold::release() {
  if (!held_) return;
  held_ = false;
  if (--holds > 0) return;
  sigset_t pending;
  sigemptyset(&pending);
  (void)sigpending(&pending);
  for (int sig : kEnding) {
    // Taken off the queue here, so that unblocking does not deliver it.
    if (sigismember(&pending, sig) == 1) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      int got = 0;
      (void)sigwait(&one, &got);
    }
  }
  (void)sigprocmask(SIG_SETMASK, &hold_saved, nullptr);
}

}  // namespace platform
