// Whole runs that meet a failing disk or file: every call the run makes on the two input files,
// the three data files and their folder is made to fail in turn, then the kernel's own limits
// (a file-size limit, a directory the user may not write) are met from outside. Whatever fails,
// the run says which file, ends with status 1 and leaves the directory exactly as it found it;
// where the run can do without the call (a lock, a backup), it succeeds all the same.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "driver/command.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

enum class Call { open, read, write, close, fdatasync, rename, fsync, link, flock, list };
enum class File { elements, cfg, keps, atts, rxtx, folder, other };

const char* Name(Call c) {
  const char* names[] = {"open",   "read",  "write", "close", "fdatasync",
                         "rename", "fsync", "link",  "flock", "list"};
  return names[static_cast<int>(c)];
}
const char* Name(File f) {
  const char* names[] = {"sets.txt", "velkran4.cfg", "keps.dat", "atts.dat",
                         "rxtx.dat", "the folder",   "?"};
  return names[static_cast<int>(f)];
}

constexpr const char* kScratchPrefix = "velkran4-faults-";

// The file a name stands for; a data file is written under its own name with a suffix until it
// is put in place.
File FileNamed(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  if (name.rfind(kScratchPrefix, 0) == 0) return File::folder;
  for (File f : {File::elements, File::cfg, File::keps, File::atts, File::rxtx}) {
    if (name.rfind(Name(f), 0) == 0) return f;
  }
  return File::other;
}

// The file behind `fd`, by the name it was opened under.
File FileOf(int fd) {
  std::string name = support::name_of(fd);
  return name.empty() ? File::other : FileNamed(name);
}

struct Fault {
  Call call;
  File file;
  int nth;  // counted from 1 among the calls of that kind on that file; 0: none
};

// Counts the calls on each file and makes the chosen one fail as a real disk would: a read,
// close or flush with EIO, a write with ENOSPC, a rename with EBUSY (a file mounted there), a
// link with EPERM (a file system without links), a lock with ENOLCK (a network file system).
// `cap` > 0 hands out at most that many bytes a call, so a file takes many reads and writes.
class FaultyIo : public platform::io_ops {
 public:
  FaultyIo(std::size_t cap, Fault fault) : cap_(cap), fault_(fault) {}

  int open(int dir, const char* name, int flags, mode_t mode) override {
    if (Hit(Call::open, FileNamed(name))) return Fail(ENOSPC);
    return io_ops::open(dir, name, flags, mode);
  }
  ssize_t read(int fd, void* buf, std::size_t n) override {
    if (Hit(Call::read, FileOf(fd))) return Fail(EIO);
    return io_ops::read(fd, buf, Capped(n));
  }
  ssize_t write(int fd, const void* buf, std::size_t n) override {
    if (Hit(Call::write, FileOf(fd))) return Fail(ENOSPC);
    return io_ops::write(fd, buf, Capped(n));
  }
  int close(int fd) override {
    bool hit = Hit(Call::close, FileOf(fd));
    int closed = io_ops::close(fd);
    return hit ? Fail(EIO) : closed;
  }
  int fdatasync(int fd) override {
    return Hit(Call::fdatasync, FileOf(fd)) ? Fail(EIO) : io_ops::fdatasync(fd);
  }
  int rename(int from_dir, const char* from, int to_dir, const char* to) override {
    if (Hit(Call::rename, FileNamed(to))) return Fail(EBUSY);
    return io_ops::rename(from_dir, from, to_dir, to);
  }
  int fsync(int fd) override {
    return Hit(Call::fsync, FileOf(fd)) ? Fail(EIO) : io_ops::fsync(fd);
  }
  int link(int from_dir, const char* from, int to_dir, const char* to) override {
    if (Hit(Call::link, FileNamed(from))) return Fail(EPERM);
    return io_ops::link(from_dir, from, to_dir, to);
  }
  int flock(int fd, int op) override {
    return Hit(Call::flock, FileOf(fd)) ? Fail(ENOLCK) : io_ops::flock(fd, op);
  }
  int list(int dir, std::vector<std::string>& names) override {
    return Hit(Call::list, FileOf(dir)) ? Fail(EIO) : io_ops::list(dir, names);
  }

  int calls(Call c, File f) const {
    auto it = calls_.find({c, f});
    return it == calls_.end() ? 0 : it->second;
  }
  bool fired() const { return fired_; }

 private:
  bool Hit(Call c, File f) {
    int nth = ++calls_[{c, f}];
    bool hit = c == fault_.call && f == fault_.file && nth == fault_.nth;
    fired_ = fired_ || hit;
    return hit;
  }
  static int Fail(int error) {
    errno = error;
    return -1;
  }
  std::size_t Capped(std::size_t n) const { return cap_ > 0 && n > cap_ ? cap_ : n; }

  std::size_t cap_;
  Fault fault_;
  std::map<std::pair<Call, File>, int> calls_;
  bool fired_ = false;
};

std::string CfgRecord(const char* number, const char* name) {
  return std::string(number) + "\n" + name +
         "\n-97\n38\n1\n2\n145.800\n437.800\n1\n0\n1\n145.990\n0.000\n1\n0\n1\n-\n";
}

// Three configured entries, two of them the same satellite, and 21 sets of which 14 match:
// every data file gets several records, and with a small cap several writes.
std::map<std::string, std::string> Inputs() {
  // clang-format off
  const std::string sets[] = {
      "ISS\n"
      "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927\n"
      "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537\n",
      "MOLNIYA\n"
      "1 21118U 91012A   24100.23456789  .00000123  00000-0  00000+0 0  9993\n"
      "2 21118  62.8712 120.3456 7201234 270.1234  15.6789  2.00612345123456\n",
      "NOAA-19\n"
      "1 33591U 09005A   24100.11111111  .00000087  00000-0  71234-4 0  9991\n"
      "2 33591  99.1234 210.5678 0014321  85.4321 274.8765 14.12345678  5634\n",
  };
  // clang-format on
  std::string elements;
  for (int i = 0; i < 21; ++i) elements += sets[i % 3];
  return {
      {"sets.txt", elements},
      {"velkran4.cfg", "VELKRAN4 Configuration File\nCopyright Grelmondavistra 1994\n" +
                           CfgRecord("1", "ISS") + CfgRecord("2", "MOLNIYA") +
                           CfgRecord("3", "ISS")},
  };
}

const std::map<std::string, std::string> kOldDataFiles = {
    {"keps.dat", "2\r\n101\r\n100\r\n"},
    {"atts.dat", "3\r\n101\r\n100\r\n"},
    {"rxtx.dat", "4\r\n101\r\n100\r\n"},
};

// clang-format off
const char* const kCreated[] = {
    "The output file KEPS.DAT has been successfully created.\n",
    "The output file ATTS.DAT has been successfully created.\n",
    "The output file RXTX.DAT has been successfully created.\n",
};
// clang-format on

const char* MessageFor(File f) {
  switch (f) {
    case File::elements:
      return "Cannot open input file\n";
    case File::cfg:
      return "Cannot open input Configuration File <VELKRAN4.CFG>\n";
    case File::keps:
      return "Can't write KEPS.DAT file\n";
    case File::atts:
      return "Can't write ATTS.DAT file\n";
    case File::rxtx:
      return "Can't write RXTX.DAT file\n";
    case File::folder:  // flushed after the renames: named by the first file in it
      return "Can't write KEPS.DAT file\n";
    case File::other:
      break;
  }
  return "";
}

// A fresh directory holding the given files; removed with all in it at the end.
class Scratch {
 public:
  explicit Scratch(const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) support::write_file(dir() / name, text);
  }

  const fs::path& dir() const { return dir_.path(); }
  // Every entry of the directory with its bytes: a left temporary file shows as an extra name.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(dir())) {
      all[e.path().filename().string()] =
          e.is_regular_file() ? support::read_file(e.path()) : "(not a plain file)";
    }
    return all;
  }

 private:
  support::scratch_dir dir_{kScratchPrefix};
};

struct Outcome {
  int status;
  std::string console;
};

// Main in `dir`, as the program runs it, over `io`; the working directory is restored after.
Outcome RunMain(const fs::path& dir, platform::io_ops& io) {
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  Outcome o{};
  {
    support::captured_output out;
    auto run = std::make_unique<::Run>();
    run->io = &io;
    run->console.out = out.file();
    const char* argv[] = {"velkran4", "sets.txt", nullptr};
    o.status = Main(*run, 2, argv);
    o.console = out.text();
  }
  fs::current_path(home);
  return o;
}

constexpr int kNotPrepared = 42;

// Main in a child process, after `prepare` (limits, another user) has run there; what it
// prints comes back through a pipe, which no file-size limit or directory mode touches.
Outcome RunInChild(const fs::path& dir, const std::function<bool()>& prepare) {
  support::child_outcome c = support::run_in_child(
      [&] {
        std::error_code ec;
        if (!prepare()) return false;
        fs::current_path(dir, ec);
        return !ec;
      },
      [](std::FILE* out) {
        auto run = std::make_unique<::Run>();
        run->console.out = out;
        const char* argv[] = {"velkran4", "sets.txt", nullptr};
        return Main(*run, 2, argv);
      },
      kNotPrepared);
  return {c.status, c.output};
}

std::map<std::string, std::string> WithOldDataFiles() {
  auto files = Inputs();
  files.insert(kOldDataFiles.begin(), kOldDataFiles.end());
  return files;
}

void ExpectFailedCleanly(const Outcome& o, const char* message,
                         const std::map<std::string, std::string>& before, const Scratch& s) {
  EXPECT_EQ(o.status, 1);
  ASSERT_GE(o.console.size(), std::strlen(message));
  EXPECT_EQ(o.console.substr(o.console.size() - std::strlen(message)), message) << o.console;
  EXPECT_EQ(o.console.find("successfully created"), std::string::npos) << o.console;
  EXPECT_EQ(s.Contents(), before);  // old data files as they were, and no other file
}

struct Mode {
  const char* why;
  std::size_t cap;
};
// clang-format off
const Mode kModes[] = {
    {"whole blocks", 0},
    // many reads and writes, most of them short: a file is still read and written whole
    {"at most 512 bytes a call", 512},
};
// clang-format on

// clang-format off
const std::pair<Call, File> kFallible[] = {
    {Call::open, File::elements},   {Call::open, File::cfg},        {Call::open, File::keps},
    {Call::open, File::atts},       {Call::open, File::rxtx},
    {Call::read, File::elements},   {Call::read, File::cfg},        {Call::write, File::keps},
    {Call::write, File::atts},      {Call::write, File::rxtx},      {Call::close, File::keps},
    {Call::close, File::atts},      {Call::close, File::rxtx},
    {Call::fdatasync, File::keps},  {Call::fdatasync, File::atts},  {Call::fdatasync, File::rxtx},
    // a rename after others: those already done are undone
    {Call::rename, File::keps},     {Call::rename, File::atts},     {Call::rename, File::rxtx},
    // the journal, then the renames, not known to be on disk
    {Call::fsync, File::folder},
};
// clang-format on

TEST(Faults, EveryCallInTurn) {
  std::map<std::string, std::string> written;  // by a run that meets no fault
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.why);
    FaultyIo counting(mode.cap, Fault{Call::read, File::other, 0});
    {
      Scratch s(WithOldDataFiles());
      Outcome o = RunMain(s.dir(), counting);
      ASSERT_EQ(o.status, 0) << o.console;
      EXPECT_EQ(o.console.substr(o.console.size() - std::strlen(kCreated[0]) * 3),
                std::string(kCreated[0]) + kCreated[1] + kCreated[2]);
      auto after = s.Contents();
      if (written.empty()) written = after;
      EXPECT_EQ(after, written);
      EXPECT_NE(after.at("keps.dat"), kOldDataFiles.at("keps.dat"));
    }

    for (const auto& [call, file] : kFallible) {
      const int calls = counting.calls(call, file);
      EXPECT_GE(calls, 1) << Name(call) << " " << Name(file);
      for (int nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE(std::string(Name(call)) + " " + std::to_string(nth) + " of " +
                     std::to_string(calls) + " on " + Name(file));
        Scratch s(WithOldDataFiles());
        const auto before = s.Contents();
        FaultyIo io(mode.cap, Fault{call, file, nth});
        Outcome o = RunMain(s.dir(), io);
        EXPECT_TRUE(io.fired());
        if (call == Call::fsync && nth == calls) {
          // The flush after the journal goes: the set is in place, and the backups stay until
          // the next run, which finds no journal and removes them.
          EXPECT_EQ(o.status, 0) << o.console;
          FaultyIo next(mode.cap, Fault{Call::read, File::other, 0});
          EXPECT_EQ(RunMain(s.dir(), next).status, 0);
          EXPECT_EQ(s.Contents(), written);
          continue;
        }
        ExpectFailedCleanly(o, MessageFor(file), before, s);
      }
    }
  }
}

// clang-format off
const std::pair<Call, File> kSpared[] = {
    // no lock where the file system keeps none: the run goes on alone
    {Call::flock, File::cfg},
    // no backup of the old file: it is put in place last, where no later rename can fail
    {Call::link, File::keps}, {Call::link, File::atts}, {Call::link, File::rxtx},
    // a folder that cannot be listed has no stale temporaries looked for
    {Call::list, File::folder},
};
// clang-format on

TEST(Faults, WhatTheRunCanDoWithout) {
  FaultyIo counting(0, Fault{Call::read, File::other, 0});
  std::map<std::string, std::string> written;
  {
    Scratch s(WithOldDataFiles());
    ASSERT_EQ(RunMain(s.dir(), counting).status, 0);
    written = s.Contents();
  }
  for (const auto& [call, file] : kSpared) {
    const int calls = counting.calls(call, file);
    EXPECT_GE(calls, 1) << Name(call) << " " << Name(file);
    for (int nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE(std::string(Name(call)) + " " + std::to_string(nth) + " on " + Name(file));
      Scratch s(WithOldDataFiles());
      FaultyIo io(0, Fault{call, file, nth});
      Outcome o = RunMain(s.dir(), io);
      EXPECT_TRUE(io.fired());
      EXPECT_EQ(o.status, 0) << o.console;
      EXPECT_EQ(s.Contents(), written);
    }
  }
}

// A file whose old copy could not be kept goes in place after the others, so a rename that
// fails after it in the usual order still finds it untouched, and the others are undone.
TEST(Faults, ABackupMissingAndALaterRenameFailing) {
  // clang-format off
  const std::pair<File, File> cases[] = {
      {File::keps, File::atts}, {File::keps, File::rxtx}, {File::atts, File::rxtx},
  };
  // clang-format on
  for (const auto& [without, failing] : cases) {
    SCOPED_TRACE(std::string("no backup of ") + Name(without) + ", rename of " + Name(failing));
    Scratch s(WithOldDataFiles());
    const auto before = s.Contents();
    struct : FaultyIo {
      using FaultyIo::FaultyIo;
      File without = File::keps;
      int link(int from_dir, const char* from, int to_dir, const char* to) override {
        if (FileNamed(from) == without) {
          errno = EPERM;
          return -1;
        }
        return FaultyIo::link(from_dir, from, to_dir, to);
      }
    } io(0, Fault{Call::rename, failing, 1});
    io.without = without;
    Outcome o = RunMain(s.dir(), io);
    ExpectFailedCleanly(o, MessageFor(failing), before, s);
  }
}

TEST(Faults, FileSizeLimit) {
  if (!support::kChildProcesses) GTEST_SKIP() << "no child process with a file-size limit here";
  Scratch s(WithOldDataFiles());
  const auto before = s.Contents();
  // Well below what keps.dat grows to, and above every old file: only the new ones meet it.
  // The run itself sees to SIGXFSZ: the limit shows as the failing write's own error.
  Outcome o = RunInChild(s.dir(), [] { return support::limit_file_size(1024); });
  ASSERT_NE(o.status, kNotPrepared);
  ExpectFailedCleanly(o, "Can't write KEPS.DAT file\n", before, s);
}

struct DirCase {
  const char* why;
  bool old_files;
};
// clang-format off
const DirCase kDirCases[] = {
    {"no earlier data files", false},
    // fopen would write these in place; a run that cannot replace them whole must not begin
    {"earlier data files the user may write", true},
};
// clang-format on

TEST(Faults, DirectoryNotWritable) {
  if (!support::kModeBits || !support::kChildProcesses) {
    GTEST_SKIP() << "no directory mode bits, nor a child process as another user, here";
  }
  constexpr unsigned kNobody = 65534;
  for (const DirCase& t : kDirCases) {
    SCOPED_TRACE(t.why);
    Scratch s(t.old_files ? WithOldDataFiles() : Inputs());
    for (const auto& e : fs::directory_iterator(s.dir())) {
      bool data = kOldDataFiles.count(e.path().filename().string()) != 0;
      fs::permissions(e.path(), data ? fs::perms(0666) : fs::perms(0644));
    }
    fs::permissions(s.dir(), fs::perms(0555));
    const auto before = s.Contents();
    // Root writes through any mode, so the run is made as nobody where the test is root.
    Outcome o = RunInChild(s.dir(), [] { return support::run_as(kNobody); });
    if (o.status == kNotPrepared) {
      GTEST_SKIP() << "cannot run as user " << kNobody << " in " << s.dir();
    }
    ExpectFailedCleanly(o, "Can't write KEPS.DAT file\n", before, s);
    EXPECT_EQ(o.console, "Can't write KEPS.DAT file\n");  // step 5: nothing before it
  }
}

}  // namespace
