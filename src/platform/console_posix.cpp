#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/process.h"

namespace platform {
namespace {

// The mode a pause changed, for a signal's handler to put back.
int paused_fd = -1;
termios paused_mode{};

void RestoreTerminal() { (void)tcsetattr(paused_fd, TCSANOW, &paused_mode); }

}  // namespace

bool is_terminal(console& con) {
  if (con.terminal < 0) con.terminal = isatty(fileno(con.out)) ? 1 : 0;
  return con.terminal == 1;
}

void clear_screen(console& con) {
  if (is_terminal(con)) print(con, "\033[H\033[2J");
}

void wait_key(console& con) {
  (void)std::fflush(con.out);
  termios saved{};
  bool terminal = isatty(con.in_fd) && tcgetattr(con.in_fd, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    // ISIG stays on: Ctrl-C cancels the run here, and the signal's handler removes the
    // unfinished data files and puts this mode back.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    paused_fd = con.in_fd;
    paused_mode = saved;
    track_terminal(RestoreTerminal);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(con.in_fd, TCSANOW, &raw);
  }
  char key = 0;
  while (read(con.in_fd, &key, 1) < 0 && errno == EINTR) {
  }
  if (terminal) {
    tcsetattr(con.in_fd, TCSANOW, &saved);
    untrack_terminal();
  }
}

}  // namespace platform
