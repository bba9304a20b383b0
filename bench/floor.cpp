// The least a run can cost, for the benchmark to compare velkran4 with: the same files read and
// written, in the same 64 KiB calls, with no byte looked at.
//
//   floor [--durable] ELEMENTS KEPS_BYTES ATTS_BYTES RXTX_BYTES
//
// In the current folder it reads ELEMENTS and velkran4.cfg to their ends and writes keps.dat,
// atts.dat and rxtx.dat of the sizes given (those of a velkran4 run on ELEMENTS), each under a
// temporary name that is then renamed over the old copy. --durable adds what velkran4's commit
// pays to never lose the station's last good files (platform/replace.cpp): the folder and
// velkran4.cfg are locked, every temporary is flushed with fdatasync, each old file is linked
// under a second name, the folder is flushed, a journal is written and flushed, and the folder
// with it, before the first rename; the folder is flushed after the last rename and again after
// the journal is removed, and the second names are removed last. The temporaries, second names
// and journal are spelt as velkran4 spells its own, so the folder sees entries of the same
// length, and a killed floor's leftovers are cleared by the next velkran4 (the journal holds
// only blanks, which it takes for a journal cut short before any rename, and removes).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// velkran4 reads and writes in blocks of this size (platform/dos_text.cpp).
constexpr std::size_t kBlock = std::size_t{64} * 1024;
constexpr std::size_t kFiles = 3;
constexpr std::array<const char*, kFiles> kTargets = {"keps.dat", "atts.dat", "rxtx.dat"};

// What is written does not matter to the file system; lines of blanks keep the files readable,
// and cost next to nothing to make.
std::array<char, kBlock> MakeBlock() {
  std::array<char, kBlock> block;
  block.fill(' ');
  for (std::size_t i = 62; i + 1 < block.size(); i += 64) {
    block[i] = '\r';
    block[i + 1] = '\n';
  }
  return block;
}

// Says which call failed on which file; false, for the caller to return.
bool Fail(const char* call, const std::string& name) {
  (void)std::fprintf(stderr, "floor: %s %s: %s\n", call, name.c_str(), std::strerror(errno));
  return false;
}

bool ReadAll(const std::string& name, std::array<char, kBlock>& block) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open", name);
  for (;;) {
    ssize_t got = read(fd, block.data(), block.size());
    if (got == 0) break;
    if (got < 0 && errno != EINTR) {
      (void)close(fd);
      return Fail("read", name);
    }
  }
  return close(fd) == 0 || Fail("close", name);
}

bool WriteFile(const std::string& name, std::uint64_t bytes, bool durable,
               const std::array<char, kBlock>& block) {
  // As velkran4 makes its temporaries: a name of our own that nothing else may hold.
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Fail("open", name);
  while (bytes > 0) {
    std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, block.size()));
    ssize_t put = write(fd, block.data(), part);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      (void)close(fd);
      return Fail("write", name);
    }
    bytes -= static_cast<std::uint64_t>(put);
  }
  if (durable && fdatasync(fd) != 0) {
    (void)close(fd);
    return Fail("fdatasync", name);
  }
  return close(fd) == 0 || Fail("close", name);
}

// About the size of velkran4's journal for three files in the station folder.
constexpr std::size_t kJournalBytes = 300;

// velkran4's pattern, "keps.dat.0004242.00.tmp", with the counter it would give.
std::string TempName(const char* target, int counter) {
  char suffix[32];
  (void)std::snprintf(suffix, sizeof suffix, ".%07ld.%02d.tmp", static_cast<long>(getpid()),
                      counter);
  return std::string(target) + suffix;
}

std::string JournalName() {
  char name[32];
  (void)std::snprintf(name, sizeof name, "velkran4.%07ld.jnl", static_cast<long>(getpid()));
  return name;
}

bool FlushFolder(int folder) { return fsync(folder) == 0 || Fail("fsync", "."); }

bool ParseBytes(std::string_view text, std::uint64_t& bytes) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, bytes);
  return error == std::errc() && stop == end && !text.empty();
}

// Writes the three files and puts them in place; false after the first call that failed,
// with no temporary left behind.
bool Run(const std::array<std::uint64_t, kFiles>& sizes, bool durable, int folder,
         const std::array<char, kBlock>& block) {
  std::array<std::string, kFiles> temps;
  std::array<std::string, kFiles> backups;
  auto give_up = [&temps] {
    for (const std::string& t : temps) {
      if (!t.empty()) (void)unlink(t.c_str());
    }
    return false;
  };
  for (std::size_t i = 0; i < kFiles; ++i) {
    temps[i] = TempName(kTargets[i], 0);
    if (!WriteFile(temps[i], sizes[i], durable, block)) {
      if (errno == EEXIST) temps[i].clear();  // not ours to remove
      return give_up();
    }
  }
  auto put_in_place = [&temps] {
    for (std::size_t i = 0; i < kFiles; ++i) {
      if (rename(temps[i].c_str(), kTargets[i]) != 0) return Fail("rename", temps[i]);
      temps[i].clear();
    }
    return true;
  };
  if (!durable) return put_in_place() || give_up();
  for (std::size_t i = 0; i < kFiles; ++i) {
    backups[i] = TempName(kTargets[i], 1);
    if (link(kTargets[i], backups[i].c_str()) == 0) continue;
    if (errno != ENOENT) {
      Fail("link", backups[i]);
      return give_up();
    }
    backups[i].clear();  // no old file: nothing to keep
  }
  if (!FlushFolder(folder)) return give_up();
  const std::string journal = JournalName();
  if (!WriteFile(journal, kJournalBytes, true, block) || !FlushFolder(folder)) {
    (void)unlink(journal.c_str());
    return give_up();
  }
  if (!put_in_place()) return give_up();
  if (!FlushFolder(folder)) return false;
  if (unlink(journal.c_str()) != 0) return Fail("unlink", journal);
  if (!FlushFolder(folder)) return false;
  for (const std::string& b : backups) {
    if (!b.empty() && unlink(b.c_str()) != 0) return Fail("unlink", b);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool durable = !args.empty() && args.front() == "--durable";
  if (durable) args.erase(args.begin());
  std::array<std::uint64_t, kFiles> sizes{};
  bool ok = args.size() == 1 + kFiles;
  for (std::size_t i = 0; ok && i < kFiles; ++i) ok = ParseBytes(args[1 + i], sizes[i]);
  if (!ok) {
    (void)std::fputs("usage: floor [--durable] ELEMENTS KEPS_BYTES ATTS_BYTES RXTX_BYTES\n",
                     stderr);
    return 2;
  }
  const std::array<char, kBlock> block = MakeBlock();
  std::array<char, kBlock> input;  // only ever written to, by read
  // velkran4 locks the folder and velkran4.cfg for the whole run; both stay open to its end.
  int folder = -1;
  int cfg = -1;
  if (durable) {
    folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || flock(folder, LOCK_EX) != 0) {
      Fail("lock", ".");
      return 1;
    }
    cfg = open("velkran4.cfg", O_RDONLY | O_CLOEXEC);
    if (cfg < 0 || flock(cfg, LOCK_EX) != 0) {
      Fail("lock", "velkran4.cfg");
      return 1;
    }
  }
  if (!ReadAll(std::string(args.front()), input) || !ReadAll("velkran4.cfg", input)) return 1;
  ok = Run(sizes, durable, folder, block);
  if (cfg >= 0) (void)close(cfg);
  if (folder >= 0) (void)close(folder);
  return ok ? 0 : 1;
}
