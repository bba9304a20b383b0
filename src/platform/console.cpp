#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace platform {

void print(console& con, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), con.out);
}

void clear_screen(console& con) {
  if (isatty(fileno(con.out))) print(con, "\033[H\033[2J");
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
    track_terminal(con.in_fd, saved);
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
