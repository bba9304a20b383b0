#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console.h"
#include "platform/process.h"

namespace platform {

// A backslash can be part of a name here: it is shown doubled, as anywhere else.
std::string shown_path(std::string_view bytes) { return shown(bytes); }

namespace {

// The mode a pause changed, for a signal's handler to put back.
int paused_fd = -1;
termios paused_mode{};

termios paused_raw{};

void RestoreTerminal() { (void)tcsetattr(paused_fd, TCSANOW, &paused_mode); }

// Ctrl-Z at the pause: the shell gets its terminal back as it was, and the pause its own mode
// once the job goes on (the process resumes here, in raise, on SIGCONT).
extern "C" void OnStop(int sig) {
  int saved_errno = errno;
  RestoreTerminal();
  struct sigaction dfl {};
  struct sigaction act {};
  dfl.sa_handler = SIG_DFL;
  (void)sigaction(sig, &dfl, &act);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  (void)sigprocmask(SIG_UNBLOCK, &one, nullptr);
  (void)raise(sig);
  (void)sigprocmask(SIG_BLOCK, &one, nullptr);
  (void)sigaction(sig, &act, nullptr);
  (void)tcsetattr(paused_fd, TCSANOW, &paused_raw);
  errno = saved_errno;
}

}  // namespace

bool is_terminal(console& con) {
  if (con.terminal < 0) con.terminal = isatty(fileno(con.out)) ? 1 : 0;
  return con.terminal == 1;
}

void clear_screen(console& con) {
  if (is_terminal(con)) print(con, "\033[H\033[2J");
}

void wait_key(console& con) {
  flush(con);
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
    paused_raw = raw;
    tcsetattr(con.in_fd, TCSANOW, &raw);
  }
  // A stop that the caller ignores (a shell without job control) stays ignored.
  struct sigaction stop {};
  struct sigaction old_stop {};
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_RESTART;
  bool on_stop = terminal && sigaction(SIGTSTP, nullptr, &old_stop) == 0 &&
                 old_stop.sa_handler == SIG_DFL && sigaction(SIGTSTP, &stop, nullptr) == 0;
  char key = 0;
  while (read(con.in_fd, &key, 1) < 0 && errno == EINTR) {
  }
  if (on_stop) (void)sigaction(SIGTSTP, &old_stop, nullptr);
  if (terminal) {
    tcsetattr(con.in_fd, TCSANOW, &saved);
    untrack_terminal();
  }
}

}  // namespace platform
