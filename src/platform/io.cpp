#include "platform/io.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

ssize_t io_ops::read(int fd, void* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t io_ops::write(int fd, const void* buf, std::size_t n) {
  for (;;) {
    ssize_t put = ::write(fd, buf, n);
    if (put >= 0 || errno != EINTR) return put;
  }
}

int io_ops::close(int fd) { return ::close(fd); }

io_ops& system_io() {
  static io_ops ops;
  return ops;
}

}  // namespace platform
