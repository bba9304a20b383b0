// The test support on POSIX: an anonymous file in memory, /proc for a descriptor's name, and
// fork for a child process under limits or as another user.
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "support.h"

namespace support {

// The descriptor comes back rewound to offset 0, and a failed fill closes it, so -1 leaves nothing
// open.
int file_holding(const std::string& bytes) {
  int fd = memfd_create("support", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (!write_all(fd, bytes) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string contents(int fd) {
  std::string all;
  char block[4096];
  ssize_t got;
  // pread takes its own offset, so the descriptor's file position is left where it was.
  for (off_t at = 0; (got = pread(fd, block, sizeof block, at)) > 0; at += got) {
    all.append(block, static_cast<std::size_t>(got));
  }
  return all;
}

bool make_pipe(int fds[2]) { return pipe(fds) == 0; }

bool write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, which keeps the loop from spinning without
    // progress.
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::string read_rest(int fd) {
  std::string all;
  char block[4096];
  for (ssize_t got; (got = read(fd, block, sizeof block)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    all.append(block, static_cast<std::size_t>(got));
  }
  return all;
}

int dup_fd(int fd) { return dup(fd); }

void close_fd(int fd) { close(fd); }

std::string name_of(int fd) {
  char link[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned length.
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(link, static_cast<std::size_t>(n))).filename();
}

std::pair<std::uint64_t, std::uint64_t> file_id(const std::filesystem::path& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

bool make_read_only(const std::filesystem::path& p) { return chmod(p.c_str(), 0444) == 0; }

// Root bypasses permission bits, so a mode of 0444 does not stop its writes.
bool read_only_binds() { return geteuid() != 0; }

child_outcome run_in_child(const std::function<bool()>& prepare,
                           const std::function<int(std::FILE*)>& body, int not_prepared) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe failed"};
  // Flushed before fork, since pending stdio data would otherwise be copied into the child's
  // buffers too.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!prepare()) _exit(not_prepared);
    std::FILE* out = fdopen(fds[1], "w");
    int status = body(out);
    // _exit skips stdio flushing, so without this the buffered output would be lost.
    std::fflush(out);
    _exit(status);
  }
  // The parent must drop its write end, or read_rest would never see end of file.
  close(fds[1]);
  child_outcome o{};
  // Drained before waiting: a child that fills the pipe blocks until someone reads, and so would
  // never exit.
  o.output = read_rest(fds[0]);
  close(fds[0]);
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return {-1, "fork or wait failed"};
  // Signals map above the exit codes 0 to 255: a child killed by signal 9 gives 1009.
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
  return o;
}

bool limit_file_size(std::uint64_t bytes) {
  // Soft and hard limits are both lowered, so an unprivileged process cannot raise them again.
  rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool run_as(unsigned uid) {
  if (geteuid() != 0) return true;
  // Groups go first, because after setuid the process no longer has the privilege to change them.
  // The uid also serves as the group id.
  return setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0;
}

}  // namespace support
