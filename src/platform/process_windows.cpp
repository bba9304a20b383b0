// What ends a run from outside on Windows: Ctrl-C, Ctrl-Break, the console window closing, the
// user logging off or the system shutting down. The system calls the handler on a thread of
// its own while the run goes on; a lock that the run holds while it makes a temporary, and
// from its commit to its end, keeps the two apart. An event that came while the run held the
// lock is not left to whichever thread takes the lock next: the run ends it at its next block
// or at its commit, as a POSIX signal strikes when its block ends.
#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/process.h"
#include "platform/system.h"
#include "platform/win32.h"

namespace platform {
namespace {

struct temp_slot {
  bool used = false;
  std::wstring path;  // the full name: the handler has no folder descriptor to go by
  char name[kTempName] = {};
};

std::recursive_mutex& Guard() {
  static std::recursive_mutex guard;
  return guard;
}
temp_slot temps[8];
// An event came and the run has not yet ended by it; cleared from the commit's end, where an
// event that came during the commit is dropped.
std::atomic<bool> pending{false};
// Raised at the first hold: from the commit to the end of the process, an event is dropped,
// even one that comes after the hold ends, so that no status but the run's own is seen.
std::atomic<bool> outcome_final{false};
void (*terminal_restore)() = nullptr;

// Removes the temporaries and ends the process as the system's own handler would (Wine's gives
// status 0, which would read as success), the lock still held, so that nothing more is made.
[[noreturn]] void EndByEvent() {
  for (temp_slot& t : temps) {
    if (t.used) (void)DeleteFileW(t.path.c_str());
  }
  if (terminal_restore != nullptr) terminal_restore();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

BOOL WINAPI OnEndingEvent(DWORD /*event*/) {
  if (outcome_final.load()) return TRUE;
  pending.store(true);
  // Waits until the run is not making a temporary; from its commit, until its end.
  Guard().lock();
  if (!pending.load() || outcome_final.load()) {
    Guard().unlock();
    return TRUE;  // the commit came first: the files are new, and the run reports that
  }
  EndByEvent();
}

// Takes the lock; an event that came before ends the run here.
void TakeGuard() {
  Guard().lock();
  if (pending.load()) EndByEvent();
}

}  // namespace

void prepare_process() {
  outcome_final.store(false);
  // Standard handles the process was started without need nothing here: the C library keeps
  // descriptors 0 to 2 for them, so no file of the run can take their place.
  static const bool registered = SetConsoleCtrlHandler(OnEndingEvent, TRUE) != 0;
  (void)registered;
}

std::vector<std::string> arguments(int argc, char** argv) {
  // argv holds the command line in the system's code page, where a name can be lost.
  int count = 0;
  LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide_args == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide_args[i]));
  LocalFree(wide_args);
  return args;
}

int track_temp(int dir, const char* name) {
  std::size_t len = std::strlen(name);
  if (len >= kTempName) return -1;
  std::lock_guard<std::recursive_mutex> hold(Guard());
  for (int i = 0; i < static_cast<int>(std::size(temps)); ++i) {
    temp_slot& t = temps[i];
    if (t.used) continue;
    t.path = path_at(dir, name);
    std::memcpy(t.name, name, len + 1);
    t.used = true;
    return i;
  }
  return -1;
}

void untrack_temp(int slot) {
  std::lock_guard<std::recursive_mutex> hold(Guard());
  if (slot >= 0 && slot < static_cast<int>(std::size(temps))) temps[slot].used = false;
}

bool is_tracked(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(Guard());
  for (const temp_slot& t : temps) {
    if (t.used && std::strcmp(t.name, name) == 0) return true;
  }
  return false;
}

void track_terminal(void (*restore)()) {
  std::lock_guard<std::recursive_mutex> hold(Guard());
  terminal_restore = restore;
}

void untrack_terminal() { track_terminal(nullptr); }

signal_block::signal_block() { TakeGuard(); }

signal_block::~signal_block() { Guard().unlock(); }

void signal_hold::hold() {
  if (held_) return;
  TakeGuard();
  held_ = true;
  outcome_final.store(true);
}

void signal_hold::release() {
  if (!held_) return;
  held_ = false;
  pending.store(false);
  Guard().unlock();
}

}  // namespace platform
