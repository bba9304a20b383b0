// The console on Windows. Standard output stays in the C library's text mode, so each line
// ends in CR LF, the system's own line end; the data files are written in binary.
#include <conio.h>
#include <io.h>
#include <windows.h>

#include "platform/console.h"
#include "platform/win32.h"

namespace platform {
namespace {

// The C library takes NUL for a terminal; only a console has a console mode.
bool IsConsole(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

}  // namespace

bool is_terminal(console& con) {
  if (con.terminal < 0) con.terminal = IsConsole(_fileno(con.out)) ? 1 : 0;
  return con.terminal == 1;
}

void clear_screen(console& con) {
  if (!is_terminal(con)) return;
  (void)std::fflush(con.out);
  HANDLE out = handle_of(_fileno(con.out));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  COORD home{0, 0};
  (void)FillConsoleOutputCharacterW(out, L' ', cells, home, &done);
  (void)FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &done);
  (void)SetConsoleCursorPosition(out, home);
}

void wait_key(console& con) {
  (void)std::fflush(con.out);
  if (con.in_fd == 0 && IsConsole(0)) {
    // _getch reads the console raw, so Ctrl-C comes as a key: it cancels the run here, as
    // it does everywhere else.
    if (_getch() == 3) interrupt();
    return;
  }
  char key = 0;
  (void)_read(con.in_fd, &key, 1);
}

}  // namespace platform
