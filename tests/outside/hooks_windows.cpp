#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "hooks.h"

std::string NameOfFd(int fd) {
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  wchar_t path[32768];
  DWORD n = GetFinalPathNameByHandleW(h, path, 32768, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= 32768) return {};
  std::wstring p(path, n);
  p = p.substr(p.find_last_of(L"\\/") + 1);
  std::string name;
  for (wchar_t c : p) name += c < 0x80 ? static_cast<char>(c) : '?';
  return name;
}

namespace {

// Called before the program's own handler (the last registered comes first): the test learns
// that the event has come, and the program's handler then runs as ever.
BOOL WINAPI SayEventCame(DWORD /*event*/) {
  std::fputs("event\n", stderr);
  std::fflush(stderr);
  return FALSE;
}

}  // namespace

void StopHere() {
  static const bool said = SetConsoleCtrlHandler(SayEventCame, TRUE) != 0;
  (void)said;
  std::fputs("stopped\n", stderr);
  std::fflush(stderr);
  const char* go = std::getenv("VELKRAN4_HOOKS_GO");
  while (go != nullptr && GetFileAttributesA(go) == INVALID_FILE_ATTRIBUTES) Sleep(10);
}
