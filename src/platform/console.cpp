#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace platform {

void print(console& con, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), con.out);
}

bool is_terminal(console& con) {
  if (con.terminal < 0) con.terminal = isatty(fileno(con.out)) ? 1 : 0;
  return con.terminal == 1;
}

std::string shown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    // C0 controls but the line end, DEL, and the C1 controls, which some terminals take
    // from a single byte as they do from ESC and a letter.
    bool control = (c < 0x20 && ch != '\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F);
    if (ch == '\\') {
      out += "\\\\";
    } else if (control) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

void print_from_file(console& con, std::string_view text) {
  if (is_terminal(con)) {
    print(con, shown(text));
  } else {
    print(con, text);
  }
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
