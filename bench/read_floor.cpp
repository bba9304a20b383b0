// The least a `velkran4 --select` run can cost, for the benchmark to compare it with: the same
// files read in the same 64 KiB calls, with no byte looked at, and nothing written.
//
//   read_floor DOWNLOAD...
//
// In the current folder it reads velkran4.cfg, then each DOWNLOAD, to their ends, as --select
// does (open, read until a read returns nothing, close). What --select writes, the element
// file of a few configured sets and its summary, is a write call or two, left out.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// velkran4 reads in blocks of this size (platform/dos_text.cpp).
constexpr std::size_t kBlock = std::size_t{64} * 1024;

bool ReadAll(const char* name, std::array<char, kBlock>& block) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    (void)std::fprintf(stderr, "read_floor: open %s: %s\n", name, std::strerror(errno));
    return false;
  }
  for (;;) {
    ssize_t got = read(fd, block.data(), block.size());
    if (got == 0) break;
    if (got < 0 && errno != EINTR) {
      (void)std::fprintf(stderr, "read_floor: read %s: %s\n", name, std::strerror(errno));
      (void)close(fd);
      return false;
    }
  }
  return close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fputs("usage: read_floor DOWNLOAD...\n", stderr);
    return 2;
  }
  std::array<char, kBlock> block;  // only ever written to, by read
  if (!ReadAll("velkran4.cfg", block)) return 1;
  for (int i = 1; i < argc; ++i) {
    if (!ReadAll(argv[i], block)) return 1;
  }
  return 0;
}
