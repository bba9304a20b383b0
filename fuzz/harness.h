// What the fuzz targets share: a check that names the rule it found broken before it aborts,
// and an io_ops that hands the streams their bytes in small pieces, as a pipe may.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/io.h"
#include "station/records.h"

namespace fuzz {

// Set by a target that changes directory, so that libFuzzer writes its crash file where it
// was asked to, relative paths included.
inline int home_fd = -1;
// What a broken rule must still do before the abort: a target's scratch directory goes.
inline void (*on_fail)() = nullptr;

[[noreturn]] inline void fail(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, rule);
  if (on_fail != nullptr) on_fail();
  if (home_fd >= 0 && fchdir(home_fd) != 0) std::perror("fchdir");
  std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::fail(#cond, __FILE__, __LINE__))

// read(2) and write(2) may move fewer bytes than asked for; the streams must not care.
class chunk_io : public platform::io_ops {
 public:
  explicit chunk_io(std::size_t chunk) : chunk_(chunk) {}
  ssize_t read(int fd, void* buf, std::size_t n) override {
    return io_ops::read(fd, buf, std::min(n, chunk_));
  }
  ssize_t write(int fd, const void* buf, std::size_t n) override {
    return io_ops::write(fd, buf, std::min(n, chunk_));
  }

 private:
  std::size_t chunk_;
};

// A fresh run on `io` whose console is kept in memory and whose key press reads `in_fd`.
class captured_run {
 public:
  captured_run(platform::io_ops& io, int in_fd) {
    run->io = &io;
    run->console.out = open_memstream(&text_, &len_);
    run->console.in_fd = in_fd;
    FUZZ_CHECK(run->console.out != nullptr);
  }
  ~captured_run() {
    close();
    std::free(text_);
  }
  captured_run(const captured_run&) = delete;
  captured_run& operator=(const captured_run&) = delete;

  // Everything the run printed; the console is closed by then.
  std::string printed() {
    close();
    return {text_, len_};
  }

  std::unique_ptr<Run> run = std::make_unique<Run>();

 private:
  void close() {
    if (run && run->console.out) std::fclose(run->console.out);
    if (run) run->console.out = nullptr;
  }
  char* text_ = nullptr;
  std::size_t len_ = 0;
};

// The piece size a selector byte picks: whole blocks most of the time, and the sizes that put
// a block's end inside a CR LF, a line end or a line of 79 characters.
inline std::size_t chunk_size(std::uint8_t selector) {
  static constexpr std::size_t kSizes[] = {65536, 1, 2, 3, 7, 79, 81, 4096};
  return kSizes[selector % 8];
}

}  // namespace fuzz
