// The replacement file where POSIX has what Windows lacks: the mode bits fopen "w" would give
// and those an old file keeps, its owner, symbolic links followed to their target, FIFOs, and
// a directory that takes no new file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/commit.h"
#include "platform/commit_journal.h"
#include "platform/replace.h"
#include "replace_scene.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

void Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
  support::write_file(name, bytes);
  ASSERT_EQ(chmod(name.c_str(), mode), 0);
}

using replace_scene::Get;
using replace_scene::kOld;
using replace_scene::OpenFailCase;
using replace_scene::Tree;

mode_t Bits(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

// Under the usual umask.
class ReplaceTest : public replace_scene::Scene {
 protected:
  void SetUp() override { mask_ = umask(022); }
  void TearDown() override { umask(mask_); }
  // Puts "`text`\n" in place of `name` in one go.
  static void Replace(const char* name, const std::string& text) {
    platform::replacement_file f;
    ASSERT_TRUE(f.open(name, platform::system_io()));
    f.write(text + "\n");
    ASSERT_TRUE(f.close());
    ASSERT_TRUE(f.commit());
  }

  mode_t mask_ = 0;
};

TEST_F(ReplaceTest, ANewFileGetsWhatFopenGives) {
  for (mode_t mask : {0022u, 0077u, 0002u, 0000u}) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
    Clear();
    umask(mask);
    Replace("keps.dat", "2\n101");
    EXPECT_EQ(Get("keps.dat"), "2\r\n101\r\n");
    EXPECT_EQ(Bits("keps.dat"), 0666 & ~mask);
    EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});  // no temporary file left
  }
}

TEST_F(ReplaceTest, AReplacedFileKeepsItsBits) {
  // 0666 under the umask 022 shows that the umask has no say over a replaced file.
  for (mode_t mode : {0640u, 0600u, 0604u, 0755u, 0666u}) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
    Clear();
    Put("keps.dat", kOld, mode);
    Replace("keps.dat", std::string(70000, 'x'));
    EXPECT_EQ(Get("keps.dat"), std::string(70000, 'x') + "\r\n");
    EXPECT_EQ(Bits("keps.dat"), mode);
    EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});
  }
}

// Run by root over a station user's files, the replacement must stay theirs, or the user's
// next run could not open it for writing.
// A file system that answers every chmod with `error`, as FAT, SMB shares and FUSE file
// systems without modes do (or as a disk at fault does).
class refused_modes : public platform::io_ops {
 public:
  explicit refused_modes(int error) : error_(error) {}
  int fchmod(int, mode_t) override {
    errno = error_;
    return -1;
  }

 private:
  int error_;
};

// Where the file system keeps no modes, the file goes in place with the mode it gives; a chmod
// that fails for any other reason still fails the file, before anything changes. A dry run
// sets no mode at all (WhatTheFileSystemIsTellsADryRun).
TEST_F(ReplaceTest, WithoutModesTheFileSystemsModeIsTaken) {
  struct ModeCase {
    int error;
    bool goes_on;
  };
  const ModeCase cases[] = {
      {ENOSYS, true},      // fusefat: no chmod at all
      {EPERM, true},       // SMB shares, FAT mounted for its user
      {EOPNOTSUPP, true},  // FUSE file systems that keep no modes
      {EIO, false},        // a fault, not a file system without modes
  };
  for (const ModeCase& t : cases) {
    SCOPED_TRACE(std::strerror(t.error));
    Clear();
    Put("keps.dat", kOld, 0600);
    refused_modes io(t.error);
    platform::replacement_file f;
    EXPECT_TRUE(f.would_open("keps.dat", io));
    EXPECT_EQ(Get("keps.dat"), kOld);
    ASSERT_EQ(f.open("keps.dat", io), t.goes_on);
    if (!t.goes_on) {
      EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});
      continue;
    }
    f.write("new\n");
    ASSERT_TRUE(f.close());
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(Get("keps.dat"), "new\r\n");
    EXPECT_EQ(Bits("keps.dat"), 0644U);  // 0666 less the umask, as the file was made
    EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});
  }
}

// A file system that says it is of `kind` (or tells nothing, `answer` -1), where setting a mode
// is a fault of the test: a dry run must change nothing, not even a file's change time.
class told_kind : public platform::io_ops {
 public:
  told_kind(int answer, platform::file_system_kind kind)
      : answer_(answer), kind_(std::move(kind)) {}
  int file_system(int, platform::file_system_kind& kind) override {
    if (answer_ != 0) {
      errno = ENOSYS;
      return -1;
    }
    kind = kind_;
    return 0;
  }
  int fchmod(int, mode_t) override {
    ADD_FAILURE() << "a dry run set a mode";
    errno = EPERM;
    return -1;
  }

 private:
  int answer_;
  platform::file_system_kind kind_;
};

std::int64_t ChangeTime(const char* name) {
  struct stat st {};
  EXPECT_EQ(stat(name, &st), 0) << name;
  return std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

// A dry run asks the folder's file system what it is: FAT, exFAT and SMB shares keep no
// modes, and so does FAT through FUSE; another FUSE file system, or one that tells nothing,
// is taken to keep them. A new file has no mode to lose.
TEST_F(ReplaceTest, WhatTheFileSystemIsTellsADryRun) {
  constexpr std::uint64_t kFuse = 0x65735546;
  struct KindCase {
    const char* why;
    int answer;
    std::uint64_t type;
    const char* subtype;
    bool kept;
  };
  const KindCase cases[] = {
      {"FAT", 0, 0x4d44, "", false},
      {"exFAT", 0, 0x2011BAB0, "", false},
      {"an SMB share", 0, 0x517B, "", false},
      {"a CIFS share", 0, 0xFF534D42, "", false},
      {"an SMB2 share", 0, 0xFE534D42, "", false},
      {"fusefat", 0, kFuse, "fusefat", false},
      {"sshfs through FUSE", 0, kFuse, "sshfs", true},
      {"ext4", 0, 0xEF53, "", true},
      {"a system that tells nothing", -1, 0, "", true},
  };
  for (const KindCase& t : cases) {
    SCOPED_TRACE(t.why);
    for (bool existed : {true, false}) {
      SCOPED_TRACE(existed ? "an old file" : "no old file");
      Clear();
      if (existed) Put("keps.dat", kOld, 0600);
      const auto before = Tree();
      told_kind io(t.answer, {t.type, t.subtype});
      platform::replacement_file f;
      bool kept = !t.kept;
      EXPECT_TRUE(f.would_open("keps.dat", io, &kept));
      EXPECT_EQ(kept, t.kept || !existed);
      EXPECT_EQ(Tree(), before);
    }
  }
  // The real thing, on whatever this folder is: the old file, its change time too, as it was.
  Clear();
  Put("keps.dat", kOld, 0600);
  const std::int64_t changed = ChangeTime("keps.dat");
  platform::file_system_kind here;
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(platform::system_io().file_system(dir, here), 0);
  EXPECT_NE(here.type, 0U);
  close(dir);
  platform::replacement_file f;
  bool kept = false;
  EXPECT_TRUE(f.would_open("keps.dat", platform::system_io(), &kept));
  EXPECT_EQ(kept, !platform::keeps_no_modes(here));
  EXPECT_EQ(ChangeTime("keps.dat"), changed);
  EXPECT_EQ(Get("keps.dat"), kOld);
}

TEST_F(ReplaceTest, AReplacedFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  Put("keps.dat", kOld, 04750);
  ASSERT_EQ(chown("keps.dat", 65534, 65534), 0);
  ASSERT_EQ(chmod("keps.dat", 04750), 0);  // the change of owner cleared the set-id bit
  platform::replacement_file f;
  ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
  f.write("new\n");
  ASSERT_TRUE(f.close());
  ASSERT_TRUE(f.commit());
  struct stat st {};
  ASSERT_EQ(stat("keps.dat", &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 04750u);
}

// Where fopen "w" fails on a link or a FIFO, open fails too, and before it has made anything.
// clang-format off
const OpenFailCase kOpenFailCases[] = {
    {"a link to a directory", "keps.dat",
     [] {
       fs::create_directory("d");
       fs::create_symlink("d", "keps.dat");
     }},
    {"a link to itself", "keps.dat", [] { fs::create_symlink("keps.dat", "keps.dat"); }},
    {"a dangling link into a directory that does not exist", "keps.dat",
     [] { fs::create_symlink("none/keps.dat", "keps.dat"); }},
    // fopen would wait here for a reader that may never come
    {"a FIFO with no reader", "keps.dat", [] { ASSERT_EQ(mkfifo("keps.dat", 0644), 0); }},
};
// clang-format on

TEST_F(ReplaceTest, OpenFailsOnALinkOrAFifoWhereFopenWould) { ExpectEachOpenFails(kOpenFailCases); }

// Through a link the file it leads to is replaced, keeping its bits; the link stays as it was.
struct LinkCase {
  const char* why;
  const char* name;    // what the program opens
  const char* link;    // the link's text; "@" stands for the scratch directory
  const char* target;  // the file replaced
  bool dangling;       // the target is made by the commit
};
// clang-format off
const LinkCase kLinkCases[] = {
    {"a relative link", "keps.dat", "real.dat", "real.dat", false},
    {"a relative link into a directory", "keps.dat", "sub/real.dat", "sub/real.dat", false},
    {"an absolute link", "keps.dat", "@/sub/real.dat", "sub/real.dat", false},
    // the link's text counts from the link's own directory, not from the current one
    {"a link in a directory of its own", "sub/keps.dat", "real.dat", "sub/real.dat", false},
    {"a dangling link", "keps.dat", "sub/real.dat", "sub/real.dat", true},
};
// clang-format on

TEST_F(ReplaceTest, ThroughALinkTheTargetIsReplaced) {
  for (const auto& t : kLinkCases) {
    SCOPED_TRACE(t.why);
    Clear();
    fs::create_directory("sub");
    Put("real.dat", kOld, 0640);  // a decoy where it is not the target
    if (!t.dangling) Put(t.target, kOld, 0640);
    std::string link = t.link;
    if (link[0] == '@') link = dir_.path().string() + link.substr(1);
    fs::create_symlink(link, t.name);
    auto expected = Tree();
    expected.insert("./" + std::string(t.target));

    platform::replacement_file f;
    ASSERT_TRUE(f.open(t.name, platform::system_io()));
    f.write("3\n");
    ASSERT_TRUE(f.close());
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(fs::is_symlink(t.name));
    EXPECT_EQ(fs::read_symlink(t.name).string(), link);
    EXPECT_EQ(Get(t.target), "3\r\n");
    EXPECT_EQ(Bits(t.target), t.dangling ? 0644u : 0640u);
    if (std::string(t.target) != "real.dat") {
      EXPECT_EQ(Get("real.dat"), kOld);
    }
    EXPECT_EQ(Tree(), expected);
  }
}

// The temporary's name does not grow with the target's: a link to a name of 250 characters,
// near the limit of 255, is replaced like any other.
TEST_F(ReplaceTest, ALinkToALongName) {
  const std::string target = std::string(246, 'k') + ".dat";
  Put(target, kOld, 0640);
  fs::create_symlink(target, "keps.dat");
  platform::replacement_file f;
  ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
  f.write("5\n");
  ASSERT_TRUE(f.close() && f.commit());
  EXPECT_TRUE(fs::is_symlink("keps.dat"));
  EXPECT_EQ(Get(target), "5\r\n");
  EXPECT_EQ(Tree(), (std::set<std::string>{"./keps.dat", "./" + target}));
}

// A chain of links ends at the file it leads to.
TEST_F(ReplaceTest, AChainOfLinks) {
  fs::create_directory("sub");
  Put("sub/real.dat", kOld, 0600);
  fs::create_symlink("sub/l2", "keps.dat");
  fs::create_symlink("real.dat", "sub/l2");
  platform::replacement_file f;
  ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
  f.write("4\n");
  ASSERT_TRUE(f.close() && f.commit());
  EXPECT_TRUE(fs::is_symlink("keps.dat"));
  EXPECT_TRUE(fs::is_symlink("sub/l2"));
  EXPECT_EQ(Get("sub/real.dat"), "4\r\n");
  EXPECT_EQ(Bits("sub/real.dat"), 0600u);
}

// The folders' flushes, the journals and the renames of a commit, in the order they are made;
// a folder by the name it was opened under ("." for the station's).
class commit_order : public platform::io_ops {
 public:
  int open(int dir, const char* name, int flags, mode_t mode) override {
    int fd = io_ops::open(dir, name, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY) != 0) folders_[fd] = name;
    if (fd >= 0 && (flags & O_CREAT) != 0 && platform::IsJournal(name)) {
      calls.push_back("journal in " + folders_[dir]);
    }
    return fd;
  }
  int close(int fd) override {
    folders_.erase(fd);
    return io_ops::close(fd);
  }
  int fsync(int fd) override {
    if (folders_.count(fd) != 0) calls.push_back("flush " + folders_[fd]);
    return io_ops::fsync(fd);
  }
  int rename(int from_dir, const char* from, int to_dir, const char* to) override {
    calls.push_back("rename in " + folders_[to_dir]);
    return io_ops::rename(from_dir, from, to_dir, to);
  }
  std::vector<std::string> calls;

 private:
  std::map<int, std::string> folders_;
};

// Every folder of the set is flushed before the first journal is written, so that a journal
// found after a power cut names only temporaries that are on disk; every journal is written
// before the first rename. The set spans two folders, and each has old files to back up.
TEST_F(ReplaceTest, ACommitFlushesEachFolderThenWritesTheJournalsThenRenames) {
  fs::create_directory("other");
  for (const char* n : {"keps.dat", "atts.dat", "other/rxtx.dat"}) Put(n, kOld);
  commit_order io;
  const char* names[] = {"keps.dat", "atts.dat", "other/rxtx.dat"};
  platform::replacement_file files[3];
  platform::replacement_file* set[3];
  ASSERT_NO_FATAL_FAILURE(WriteNew(names, io, files, set));
  io.calls.clear();
  ASSERT_EQ(platform::commit(set), -1);
  const auto& calls = io.calls;
  const auto first = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  const auto last = [&](const std::string& call) {
    return std::find(calls.rbegin(), calls.rend(), call).base() - calls.begin() - 1;
  };
  std::string order;
  for (const std::string& c : calls) order += c + "; ";
  const auto journal = std::min(first("journal in ."), first("journal in other"));
  const auto rename = std::min(first("rename in ."), first("rename in other"));
  const auto n = std::ssize(calls);
  ASSERT_LT(first("journal in ."), n) << order;
  ASSERT_LT(first("journal in other"), n) << order;
  ASSERT_LT(first("rename in other"), n) << order;
  EXPECT_LT(first("flush ."), journal) << order;
  EXPECT_LT(first("flush other"), journal) << order;
  EXPECT_LT(std::max(last("journal in ."), last("journal in other")), rename) << order;
  // and the renames are on disk once their folders are
  EXPECT_GT(last("flush ."), last("rename in .")) << order;
  EXPECT_GT(last("flush other"), last("rename in other")) << order;
  EXPECT_EQ(Get("other/rxtx.dat"), "new\r\n");
}

TEST_F(ReplaceTest, OpenFailsInADirectoryThatTakesNoNewFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fs::permissions(".", fs::perms(0555));
  const auto before = Tree();
  platform::replacement_file f;
  EXPECT_FALSE(f.open("keps.dat", platform::system_io()));
  EXPECT_EQ(Tree(), before);
  fs::permissions(".", fs::perms(0755));
}

}  // namespace
