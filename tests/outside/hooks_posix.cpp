/*
 * Looks up descriptor names through /proc and stops the run by raising a signal.
 */
#include <unistd.h>

#include <csignal>

#include "hooks.h"

std::string NameOfFd(int fd) {
  char link[4096];
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
  if (n <= 0) return {};
  std::string path(link, static_cast<std::size_t>(n));
  // With no slash, as in pipe:[7], npos + 1 wraps to 0 and keeps it whole.
  return path.substr(path.rfind('/') + 1);
}

void StopHere() { (void)::raise(SIGSTOP); }
