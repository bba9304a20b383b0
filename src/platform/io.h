// The system calls that the streams make, behind one small interface, so that a test can make
// any read, write or close fail on cue without touching the C library.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

class io_ops {
 public:
  virtual ~io_ops() = default;
  virtual ssize_t read(int fd, void* buf, std::size_t n);         // as read(2)
  virtual ssize_t write(int fd, const void* buf, std::size_t n);  // as write(2)
  virtual int close(int fd);                                      // as close(2)
};

// The real thing; it holds no state.
io_ops& system_io();

}  // namespace platform
