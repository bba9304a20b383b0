// The console on Windows. Standard output stays in the C library's text mode, so each line
// ends in CR LF, the system's own line end; the data files are written in binary.
#include <io.h>
#include <windows.h>

#include <algorithm>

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

std::string shown_path(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t from = 0; from <= bytes.size();) {
    std::size_t end = std::min(bytes.find('\\', from), bytes.size());
    out += shown(bytes.substr(from, end - from));
    if (end < bytes.size()) out += '\\';
    from = end + 1;
  }
  return out;
}

bool is_terminal(console& con) {
  if (con.terminal < 0) con.terminal = IsConsole(_fileno(con.out)) ? 1 : 0;
  return con.terminal == 1;
}

void clear_screen(console& con) {
  if (!is_terminal(con)) return;
  flush(con);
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
  flush(con);
  HANDLE in = handle_of(con.in_fd);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode) == 0) {
    char key = 0;
    (void)_read(con.in_fd, &key, 1);
    return;
  }
  // One key press, as _getch takes it, but read as input events: Ctrl-C stays the console's
  // event (ENABLE_PROCESSED_INPUT), which cancels the run here as everywhere else, and Wine's
  // console on a terminal, where _getch never returns, gives them too.
  INPUT_RECORD event{};
  DWORD got = 0;
  while (ReadConsoleInputW(in, &event, 1, &got) != 0) {
    if (got != 1 || event.EventType != KEY_EVENT || event.Event.KeyEvent.bKeyDown == 0) continue;
    switch (event.Event.KeyEvent.wVirtualKeyCode) {
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
      case VK_LWIN:
      case VK_RWIN:
        continue;  // a modifier alone is no key press
      default:
        return;
    }
  }
}

}  // namespace platform
