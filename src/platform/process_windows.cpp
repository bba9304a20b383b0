// What ends a run from outside on Windows: Ctrl-C, Ctrl-Break, the console window closing, the
// user logging off or the system shutting down. The system calls the handler on a thread of
// its own while the run goes on; a lock that the run holds while it makes a temporary, and
// from its commit to its end, keeps the two apart.
#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <io.h>
#include <shellapi.h>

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
bool committed = false;  // from the commit on, the run finishes whatever comes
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
  // Waits until the run is not making a temporary; from its commit, until its end.
  Guard().lock();
  if (committed) {
    Guard().unlock();
    return TRUE;  // the files are new: the run reports that, and ends as it would have
  }
  EndByEvent();
}

void OpenOnNul(int fd) {
  if (_get_osfhandle(fd) != -1) return;
  int got = _open("NUL", fd == 0 ? _O_RDONLY | _O_BINARY : _O_WRONLY | _O_BINARY);
  if (got >= 0 && got != fd) {
    (void)_dup2(got, fd);
    (void)_close(got);
  }
}

}  // namespace

void prepare_process() {
  for (int fd = 0; fd < 3; ++fd) OpenOnNul(fd);
  (void)SetConsoleCtrlHandler(OnEndingEvent, TRUE);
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

signal_block::signal_block() { Guard().lock(); }

signal_block::~signal_block() { Guard().unlock(); }

void signal_hold::hold() {
  if (held_) return;
  Guard().lock();
  committed = true;
  held_ = true;
}

void signal_hold::release() {
  if (!held_) return;
  held_ = false;
  Guard().unlock();
}

}  // namespace platform
