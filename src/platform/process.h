// What the process itself must see to for a run to be all or nothing when it is met from
// outside: the standard descriptors, the signals that end it, the temporary files and the
// terminal mode that such a signal must not leave behind.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Once, before anything is opened: a standard descriptor closed by the caller is opened on
// the null device (on POSIX; the Windows C library keeps them for their handles, there or not),
// so that no file of the run can take its place; a reader gone or a file-size
// limit shows as the failing write's own error; what ends the process from outside (on POSIX
// SIGINT, SIGTERM, SIGHUP and SIGQUIT; on Windows Ctrl-C, Ctrl-Break and the console window
// closing) removes what `track_temp` names and restores the terminal first, and the process
// then ends as that signal or event ends it.
void prepare_process();

// The command line, each argument in UTF-8 whatever the system's own encoding of it.
std::vector<std::string> arguments(int argc, char** argv);

// A file that the signals above must remove: the name `name` (at most kTempName - 1
// characters) in folder `dir`, which stays open until `untrack_temp`. Returns its slot, or -1
// when all slots are taken (then the name is not tracked).
inline constexpr int kTempName = 32;
int track_temp(int dir, const char* name);
void untrack_temp(int slot);
bool is_tracked(const char* name);

// Puts back the terminal mode that a pause changed, if a signal ends the process meanwhile:
// `restore` must be safe to call from a signal handler.
void track_terminal(void (*restore)());
void untrack_terminal();

// Blocks the signals above for as long as it lives: what is begun under it cannot be cut
// short. A signal that arrived meanwhile takes effect when it ends.
class signal_block {
 public:
  signal_block();
  ~signal_block();
  signal_block(const signal_block&) = delete;
  signal_block& operator=(const signal_block&) = delete;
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
};

}  // namespace platform
