// What the process itself must see to for a run to be all or nothing when it is met from
// outside: the standard descriptors, the signals that end it, the temporary files and the
// terminal mode that such a signal must not leave behind.
#pragma once

#include <termios.h>

#include <csignal>

namespace platform {

// Once, before anything is opened: a standard descriptor closed by the caller is opened on
// /dev/null, so that no file of the run can take its place; SIGPIPE and SIGXFSZ are ignored,
// so a reader gone or a file-size limit shows as the failing write's own error; SIGINT,
// SIGTERM, SIGHUP and SIGQUIT remove what `track_temp` names and restore the terminal, then end
// the process by the same signal.
void prepare_process();

// A file that the signals above must remove: the name `name` (at most kTempName - 1
// characters) in folder `dir`, which stays open until `untrack_temp`. Returns its slot, or -1
// when all slots are taken (then the name is not tracked).
inline constexpr int kTempName = 32;
int track_temp(int dir, const char* name);
void untrack_temp(int slot);
bool is_tracked(const char* name);

// The terminal mode to put back on `fd` if a signal ends the process during a pause.
void track_terminal(int fd, const termios& saved);
void untrack_terminal();

// Blocks the signals above for as long as it lives: what is begun under it cannot be cut
// short. A signal that arrived meanwhile takes effect when it ends.
class signal_block {
 public:
  signal_block();
  ~signal_block();
  signal_block(const signal_block&) = delete;
  signal_block& operator=(const signal_block&) = delete;

 private:
  sigset_t saved_{};
};

// Once `hold` is called, the signals above stay blocked until this ends; those that arrived
// meanwhile are then dropped: the commit has made the run's outcome final, and it is reported.
class signal_hold {
 public:
  signal_hold() = default;
  ~signal_hold() { release(); }
  signal_hold(const signal_hold&) = delete;
  signal_hold& operator=(const signal_hold&) = delete;

  void hold();
  void release();

 private:
  bool held_ = false;
  sigset_t saved_{};
};

}  // namespace platform
