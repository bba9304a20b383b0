// The replacement file in a scratch directory: the old file stands byte for byte until commit,
// the new one gets the bits fopen "w" would leave, links stay links, and nothing is left behind.
#include "platform/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class failing_writes : public platform::io_ops {
 public:
  ssize_t write(int, const void*, std::size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

void Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(name, std::ios::binary) << bytes;
  ASSERT_EQ(chmod(name.c_str(), mode), 0);
}

std::string Get(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

mode_t Bits(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

// Every name under the current directory, links as links.
std::set<std::string> Tree() {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(".")) names.insert(e.path().string());
  return names;
}

// Each test runs in a fresh directory of its own, as the program runs in the station's.
class ReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    char dir[] = "/tmp/replace_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    fs::current_path(dir_);
    mask_ = umask(022);
  }
  void TearDown() override {
    umask(mask_);
    fs::current_path(home_);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void Clear() {
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
  }

  fs::path home_, dir_;
  mode_t mask_ = 0;
};

const char kOld[] = "2\r\n101\r\n100\r\n";

TEST_F(ReplaceTest, ANewFileGetsWhatFopenGives) {
  for (mode_t mask : {0022u, 0077u, 0002u, 0000u}) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << mask);
    Clear();
    umask(mask);
    platform::replacement_file f;
    ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
    f.write("2\n101\n");
    ASSERT_TRUE(f.close());
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(Get("keps.dat"), "2\r\n101\r\n");
    EXPECT_EQ(Bits("keps.dat"), 0666 & ~mask);
    EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});  // no temporary file left
  }
}

TEST_F(ReplaceTest, TheOldFileStandsUntilCommitAndKeepsItsBits) {
  // 0666 under the umask 022 shows that the umask has no say over a replaced file.
  for (mode_t mode : {0640u, 0600u, 0604u, 0755u, 0666u}) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
    Clear();
    Put("keps.dat", kOld, mode);
    platform::replacement_file f;
    ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
    f.write(std::string(70000, 'x') + "\n");  // more than one buffer, so some is on disk
    EXPECT_EQ(Get("keps.dat"), kOld);
    ASSERT_TRUE(f.close());
    EXPECT_EQ(Get("keps.dat"), kOld);
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(Get("keps.dat"), std::string(70000, 'x') + "\r\n");
    EXPECT_EQ(Bits("keps.dat"), mode);
    EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});
  }
}

// Run by root over a station user's files, the replacement must stay theirs, or the user's
// next run could not open it for writing.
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

// However a file ends without commit, the directory is as it was.
enum class Ending { discard_open, discard_closed, destroyed, write_failed };
struct DiscardCase {
  const char* why;
  bool old;
  Ending ending;
};
// clang-format off
const DiscardCase kDiscardCases[] = {
    {"discarded while open, over an old file", true, Ending::discard_open},
    {"discarded while open, no old file", false, Ending::discard_open},
    {"discarded once closed", true, Ending::discard_closed},
    {"dropped without commit", true, Ending::destroyed},
    {"a failed write: commit refuses, then discarded", true, Ending::write_failed},
    {"a failed write, no old file", false, Ending::write_failed},
};
// clang-format on

TEST_F(ReplaceTest, NothingChangesWithoutCommit) {
  failing_writes full_disk;
  for (const auto& t : kDiscardCases) {
    SCOPED_TRACE(t.why);
    Clear();
    if (t.old) Put("keps.dat", kOld, 0640);
    const auto before = Tree();
    {
      platform::replacement_file f;
      bool failing = t.ending == Ending::write_failed;
      ASSERT_TRUE(f.open("keps.dat", failing ? full_disk : platform::system_io()));
      f.write("2\n101\n");
      if (t.ending == Ending::discard_open) f.discard();
      if (t.ending == Ending::discard_closed) {
        EXPECT_TRUE(f.close());
        f.discard();
      }
      if (failing) {
        EXPECT_FALSE(f.close());
        EXPECT_FALSE(f.commit());
        f.discard();
      }
    }
    EXPECT_EQ(Tree(), before);
    if (t.old) {
      EXPECT_EQ(Get("keps.dat"), kOld);
      EXPECT_EQ(Bits("keps.dat"), 0640u);
    }
  }
}

// Where fopen "w" fails, open fails too, and before it has made anything.
struct OpenFailCase {
  const char* why;
  const char* name;
  void (*setup)();
};
// clang-format off
const OpenFailCase kOpenFailCases[] = {
    {"a directory of that name", "keps.dat", [] { fs::create_directory("keps.dat"); }},
    {"a link to a directory", "keps.dat",
     [] {
       fs::create_directory("d");
       fs::create_symlink("d", "keps.dat");
     }},
    {"a link to itself", "keps.dat", [] { fs::create_symlink("keps.dat", "keps.dat"); }},
    {"a directory that does not exist", "none/keps.dat", [] {}},
    {"a dangling link into a directory that does not exist", "keps.dat",
     [] { fs::create_symlink("none/keps.dat", "keps.dat"); }},
    // fopen would wait here for a reader that may never come
    {"a FIFO with no reader", "keps.dat", [] { ASSERT_EQ(mkfifo("keps.dat", 0644), 0); }},
};
// clang-format on

TEST_F(ReplaceTest, OpenFailsWhereFopenWould) {
  for (const auto& t : kOpenFailCases) {
    SCOPED_TRACE(t.why);
    Clear();
    t.setup();
    const auto before = Tree();
    platform::replacement_file f;
    EXPECT_FALSE(f.open(t.name, platform::system_io()));
    EXPECT_EQ(Tree(), before);
  }
}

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
    if (link[0] == '@') link = dir_.string() + link.substr(1);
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

// A run that was killed leaves its temporaries and backups; the next one to open the file
// removes them, and nothing that merely looks alike.
TEST_F(ReplaceTest, WhatAKilledRunLeftIsRemoved) {
  struct Name {
    const char* name;
    bool removed;
  };
  // clang-format off
  const Name names[] = {
      {"keps.dat.0004242.00.tmp", true},  // a temporary or backup of this version
      {"keps.dat.4242.3.tmp", true},      // of the earlier one
      {"real.dat.4242.0.tmp", true},      // the earlier one named them after the target
      {"atts.dat.0004242.00.tmp", false}, // another data file's: its own open sees to it
      {"keps.dat.bak", false},
      {"keps.dat.4242.tmp", false},
      {"keps.dat.x.0.tmp", false},
      {"keps.dat..0.tmp", false},
      {"keps.dat.1.2.tmp.old", false},
      {".keps.dat.1.2.tmp", false},
      {"keps.dat1.2.tmp", false},
  };
  // clang-format on
  Put("real.dat", kOld);
  fs::create_symlink("real.dat", "keps.dat");
  std::set<std::string> expected = {"./keps.dat", "./real.dat"};
  for (const Name& n : names) {
    Put(n.name, "left\n");
    if (!n.removed) expected.insert(std::string("./") + n.name);
  }
  platform::replacement_file f;
  ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
  f.write("6\n");
  ASSERT_TRUE(f.close() && f.commit());
  EXPECT_EQ(Tree(), expected);
  EXPECT_EQ(Get("real.dat"), "6\r\n");
}

// A file mounted on the name (a container's bind mount) cannot be renamed over, so it is
// written in place, as a device is: the same file, no temporary beside it.
TEST_F(ReplaceTest, AFileMountedOnTheNameIsWrittenInPlace) {
  struct : platform::io_ops {
    int stat(int dir, const char* name, platform::file_status& st) override {
      int r = io_ops::stat(dir, name, st);
      if (std::string(name) == "keps.dat") st.mount_root = true;
      return r;
    }
  } mounted;
  Put("keps.dat", kOld, 0640);
  struct stat before {};
  ASSERT_EQ(stat("keps.dat", &before), 0);
  platform::replacement_file f;
  ASSERT_TRUE(f.open("keps.dat", mounted));
  EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});
  f.write("7\n");
  ASSERT_TRUE(f.close() && f.commit());
  struct stat after {};
  ASSERT_EQ(stat("keps.dat", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Get("keps.dat"), "7\r\n");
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

TEST_F(ReplaceTest, OpenFailsWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  struct Case {
    const char* why;
    void (*setup)();
  };
  // clang-format off
  const Case cases[] = {
      {"a file that may not be written", [] { Put("keps.dat", kOld, 0444); }},
      {"a directory that takes no new file", [] { fs::permissions(".", fs::perms(0555)); }},
  };
  // clang-format on
  for (const auto& t : cases) {
    SCOPED_TRACE(t.why);
    fs::permissions(".", fs::perms(0755));
    Clear();
    t.setup();
    const auto before = Tree();
    platform::replacement_file f;
    EXPECT_FALSE(f.open("keps.dat", platform::system_io()));
    EXPECT_EQ(Tree(), before);
  }
}

}  // namespace
