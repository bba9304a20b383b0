// The replacement file in a scratch directory: the old file stands byte for byte until commit,
// nothing is left behind however the file ends, what a killed run left is removed, and a set
// that a commit left part-replaced is made whole by the next. What needs links, FIFOs, owners
// or mode bits is in replace_posix_test.cpp.
#include "platform/replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/commit.h"
#include "platform/lock.h"
#include "platform/recover.h"
#include "replace_scene.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

class failing_writes : public platform::io_ops {
 public:
  ssize_t write(int, const void*, std::size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

using replace_scene::Get;
using replace_scene::kOld;
using replace_scene::OpenFailCase;
using replace_scene::Tree;
using ReplaceTest = replace_scene::Scene;

TEST_F(ReplaceTest, TheOldFileStandsUntilCommit) {
  const std::string text(70000, 'x');  // more than one buffer, so some is on disk
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "over an old file" : "no old file");
    Clear();
    if (old) support::write_file("keps.dat", kOld);
    auto stands = [&] {
      if (old) {
        EXPECT_EQ(Get("keps.dat"), kOld);
      } else {
        EXPECT_FALSE(fs::exists("keps.dat"));
      }
    };
    platform::replacement_file f;
    ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
    f.write(text + "\n");
    stands();
    ASSERT_TRUE(f.close());
    stands();
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(Get("keps.dat"), text + "\r\n");
    EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});  // no temporary file left
  }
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
    fs::perms bits{};
    if (t.old) {
      support::write_file("keps.dat", kOld);
      fs::permissions("keps.dat", fs::perms(0640));
      bits = fs::status("keps.dat").permissions();  // 0640 where the system has mode bits
    }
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
      EXPECT_EQ(fs::status("keps.dat").permissions(), bits);
    }
  }
}

// clang-format off
const OpenFailCase kOpenFailCases[] = {
    {"a directory of that name", "keps.dat", [] { fs::create_directory("keps.dat"); }},
    {"a directory that does not exist", "none/keps.dat", [] {}},
};
// clang-format on

// Where fopen "w" fails, open fails too, and before it has made anything.
TEST_F(ReplaceTest, OpenFailsWhereFopenWould) { ExpectEachOpenFails(kOpenFailCases); }

TEST_F(ReplaceTest, OpenFailsOnAFileThatMayNotBeWritten) {
  if (!support::read_only_binds()) GTEST_SKIP() << "permissions do not bind root";
  support::write_file("keps.dat", kOld);
  ASSERT_TRUE(support::make_read_only("keps.dat"));
  const auto before = Tree();
  platform::replacement_file f;
  EXPECT_FALSE(f.open("keps.dat", platform::system_io()));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(Get("keps.dat"), kOld);
}

// A run that was killed leaves its temporaries and backups; the next one to open the file
// removes them, and nothing that merely looks alike. Opened by the name itself, and through a
// link to real.dat, where earlier versions named them after the target.
class StaleTest : public ReplaceTest, public testing::WithParamInterface<bool> {};

TEST_P(StaleTest, WhatAKilledRunLeftIsRemoved) {
  const bool link = GetParam();
  if (link && !support::kSymbolicLinks) GTEST_SKIP() << "the run follows no links here";
  struct Name {
    const char* name;
    bool removed;       // opened by the name itself
    bool removed_link;  // through the link
  };
  // clang-format off
  const Name names[] = {
      {"keps.dat.0004242.00.tmp", true, true},  // a temporary or backup of this version
      {"keps.dat.4242.3.tmp", true, true},      // of the earlier one
      {"real.dat.4242.0.tmp", false, true},     // the earlier one named them after the target
      {"atts.dat.0004242.00.tmp", false, false}, // another data file's: its own open sees to it
      {"keps.dat.bak", false, false},
      {"keps.dat.4242.tmp", false, false},
      {"keps.dat.x.0.tmp", false, false},
      {"keps.dat..0.tmp", false, false},
      {"keps.dat.1.2.tmp.old", false, false},
      {".keps.dat.1.2.tmp", false, false},
      {"keps.dat1.2.tmp", false, false},
  };
  // clang-format on
  const char* target = link ? "real.dat" : "keps.dat";
  support::write_file(target, kOld);
  if (link) fs::create_symlink("real.dat", "keps.dat");
  std::set<std::string> expected = {"./keps.dat", std::string("./") + target};
  for (const Name& n : names) {
    support::write_file(n.name, "left\n");
    if (!(link ? n.removed_link : n.removed)) expected.insert(std::string("./") + n.name);
  }
  platform::replacement_file f;
  ASSERT_TRUE(f.open("keps.dat", platform::system_io()));
  f.write("6\n");
  ASSERT_TRUE(f.close() && f.commit());
  EXPECT_EQ(Tree(), expected);
  EXPECT_EQ(Get(target), "6\r\n");
}

INSTANTIATE_TEST_SUITE_P(ByNameAndThroughALink, StaleTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "ThroughALink" : "ByItsName";
                         });

// Renames up to `allowed` go through; every later rename, and every removal, fails as on a
// disk that went read-only: the commit can neither go on nor undo what it did.
class failing_after : public platform::io_ops {
 public:
  explicit failing_after(int allowed) : allowed_(allowed) {}
  int rename(int from_dir, const char* from, int to_dir, const char* to) override {
    if (allowed_-- > 0) return io_ops::rename(from_dir, from, to_dir, to);
    errno = EROFS;
    return -1;
  }
  int unlink(int, const char*) override {
    errno = EROFS;
    return -1;
  }

 private:
  int allowed_;
};

struct RecoveryCase {
  const char* why;
  int renamed;       // renames made before the disk failed
  bool undo_keps;    // keps.dat then put back by hand, as an undo that went through
  bool rxtx_is_new;  // rxtx.dat had no old file
  platform::recovery verdict;
  bool is_new;  // the set the next run leaves
};
// clang-format off
const RecoveryCase kRecoveryCases[] = {
    // nothing renamed: the commit failed whole, dropped its journal, and there is nothing to do
    {"no rename made",                 0, false, false, platform::recovery::none,         false},
    {"one rename made",                1, false, false, platform::recovery::put_in_place, true},
    {"two renames made",               2, false, false, platform::recovery::put_in_place, true},
    // an entry undone: the set can only go back
    {"one made, then undone",          1, true,  false, platform::recovery::put_back,     false},
    {"two made, the first undone",     2, true,  false, platform::recovery::put_back,     false},
    // a file that had no old one is removed when the set goes back
    {"two made, undone, rxtx was new", 2, true,  true,  platform::recovery::put_back,     false},
    {"two made, rxtx was new",         2, false, true,  platform::recovery::put_in_place, true},
};
// clang-format on

TEST_F(ReplaceTest, AnInterruptedCommitIsMadeWhole) {
  const char* names[] = {"keps.dat", "atts.dat", "rxtx.dat"};
  for (const RecoveryCase& t : kRecoveryCases) {
    SCOPED_TRACE(t.why);
    Clear();
    for (const char* n : names) {
      if (!(t.rxtx_is_new && std::string(n) == "rxtx.dat")) support::write_file(n, kOld);
    }
    const auto old_tree = Tree();
    {
      failing_after io(t.renamed);
      platform::replacement_file files[3];
      platform::replacement_file* set[3];
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(files[i].open(names[i], io));
        files[i].write(std::string(names[i]) + " new\n");
        ASSERT_TRUE(files[i].close());
        set[i] = &files[i];
      }
      bool unfinished = false;
      EXPECT_EQ(platform::commit(set, &unfinished), t.renamed);
      EXPECT_EQ(unfinished, t.renamed > 0);
    }
    if (t.undo_keps) {
      for (const auto& e : fs::directory_iterator(".")) {
        std::string n = e.path().filename().string();
        // the backup: the old bytes under a name of ours
        if (n.rfind("keps.dat.", 0) == 0 && Get(n) == kOld) fs::rename(n, "keps.dat");
      }
    }
    const auto left = Tree();
    platform::file_lock lock;
    lock.take(-1, names, platform::system_io());
    std::string why;
    EXPECT_EQ(platform::recover(lock, platform::system_io(), true, why), t.verdict);
    EXPECT_EQ(Tree(), left) << "a dry run changed something";
    EXPECT_EQ(platform::recover(lock, platform::system_io(), false, why), t.verdict) << why;
    auto whole_tree = old_tree;  // the data files, and nothing of ours
    if (t.is_new) whole_tree.insert("./rxtx.dat");
    EXPECT_EQ(Tree(), whole_tree);
    for (const char* n : names) {
      SCOPED_TRACE(n);
      if (t.is_new) {
        EXPECT_EQ(Get(n), std::string(n) + " new\r\n");
      } else if (!(t.rxtx_is_new && std::string(n) == "rxtx.dat")) {
        EXPECT_EQ(Get(n), kOld);
      }
    }
  }
}

// A journal that an earlier version wrote, without the station's full name, is still read and
// followed: its keps.dat renamed, its atts.dat not yet.
TEST_F(ReplaceTest, AJournalOfAnEarlierVersionIsFollowed) {
  platform::file_status here;
  ASSERT_EQ(platform::system_io().stat(AT_FDCWD, ".", here), 0);
  const std::string dev = std::to_string(here.dev), ino = std::to_string(here.ino);
  std::string text = std::string("velkran4 journal 1\0", 19) + dev + '\0' + ino + '\0';
  for (const char* name : {"keps.dat", "atts.dat"}) {
    text += dev + '\0' + ino + '\0' + '.' + '\0' + name + '\0' + name + ".0000007.00.tmp" + '\0' +
            name + ".0000007.01.tmp" + '\0';
  }
  text += std::string("end\0", 4);
  support::write_file("velkran4.0000007.jnl", text);
  support::write_file("keps.dat", "new\r\n");
  support::write_file("keps.dat.0000007.01.tmp", kOld);
  support::write_file("atts.dat", kOld);
  support::write_file("atts.dat.0000007.00.tmp", "new\r\n");
  support::write_file("atts.dat.0000007.01.tmp", kOld);
  const char* names[] = {"keps.dat", "atts.dat"};
  platform::file_lock lock;
  lock.take(-1, names, platform::system_io());
  std::string why;
  std::vector<platform::recovery_note> notes;
  EXPECT_EQ(platform::recover(lock, platform::system_io(), false, why, &notes),
            platform::recovery::put_in_place)
      << why;
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(Tree(), (std::set<std::string>{"./atts.dat", "./keps.dat"}));
  EXPECT_EQ(Get("atts.dat"), "new\r\n");
}

// A journal cut short before its end mark, here just after its first entry and the first
// field of the next, was never flushed, so no rename followed it: it is dropped, and the
// temporary it names being gone does not make the set one to complete, though what it holds
// reads as one whole entry.
TEST_F(ReplaceTest, AJournalCutShortIsDropped) {
  platform::file_status here;
  ASSERT_EQ(platform::system_io().stat(AT_FDCWD, ".", here), 0);
  const std::string dev = std::to_string(here.dev), ino = std::to_string(here.ino);
  std::string text;
  for (const std::string& field :
       {std::string("velkran4 journal 2"), dev, ino, platform::system_io().current_folder(), dev,
        ino, std::string("."), std::string("keps.dat"), std::string("keps.dat.0000007.00.tmp"),
        std::string("keps.dat.0000007.01.tmp"), dev}) {
    text += field + '\0';
  }
  support::write_file("velkran4.0000007.jnl", text);
  support::write_file("keps.dat", kOld);
  support::write_file("keps.dat.0000007.01.tmp", kOld);
  const char* names[] = {"keps.dat"};
  platform::file_lock lock;
  lock.take(-1, names, platform::system_io());
  std::string why;
  EXPECT_EQ(platform::recover(lock, platform::system_io(), false, why), platform::recovery::none)
      << why;
  EXPECT_EQ(Get("keps.dat"), kOld);
  EXPECT_FALSE(fs::exists("velkran4.0000007.jnl"));
}

// The old atts.dat cannot be kept (no hard link, and the copy fails too), and the renames are
// not known to be on disk: undoing keps.dat alone would mix the sets for good, so the set is
// left for the next run, which completes it.
class no_backups : public platform::io_ops {
 public:
  int link(int from_dir, const char* from, int to_dir, const char* to) override {
    if (std::string(from) != "atts.dat") return io_ops::link(from_dir, from, to_dir, to);
    errno = EPERM;
    return -1;
  }
  ssize_t read(int, void*, std::size_t) override {
    errno = EIO;
    return -1;
  }
  int rename(int from_dir, const char* from, int to_dir, const char* to) override {
    renamed_ = true;
    return io_ops::rename(from_dir, from, to_dir, to);
  }
  int fsync(int fd) override {
    if (renamed_) {  // the folder's, after the renames
      errno = EIO;
      return -1;
    }
    return io_ops::fsync(fd);
  }

 private:
  bool renamed_ = false;
};

TEST_F(ReplaceTest, WithoutABackupAFailedCommitGoesForward) {
  const char* names[] = {"keps.dat", "atts.dat"};
  for (const char* n : names) support::write_file(n, kOld);
  {
    no_backups io;
    platform::replacement_file files[2];
    platform::replacement_file* set[2];
    ASSERT_NO_FATAL_FAILURE(WriteNew(names, io, files, set));
    bool unfinished = false;
    EXPECT_EQ(platform::commit(set, &unfinished), 0);
    EXPECT_TRUE(unfinished);
  }
  platform::file_lock lock;
  lock.take(-1, names, platform::system_io());
  std::string why;
  EXPECT_EQ(platform::recover(lock, platform::system_io(), false, why),
            platform::recovery::put_in_place);
  EXPECT_EQ(Get("keps.dat"), "new\r\n");
  EXPECT_EQ(Get("atts.dat"), "new\r\n");
  EXPECT_EQ(Tree(), (std::set<std::string>{"./atts.dat", "./keps.dat"}));
}

// What the next run cannot make whole it leaves as it is: a folder that takes no rename now.
TEST_F(ReplaceTest, ASetThatCannotBeMadeWholeIsLeftAsItIs) {
  const char* names[] = {"keps.dat", "atts.dat", "rxtx.dat"};
  for (const char* n : names) support::write_file(n, kOld);
  {
    failing_after io(1);
    platform::replacement_file files[3];
    platform::replacement_file* set[3];
    ASSERT_NO_FATAL_FAILURE(WriteNew(names, io, files, set));
    EXPECT_EQ(platform::commit(set), 1);
  }
  const auto left = Tree();
  failing_after still(0);
  platform::file_lock lock;
  lock.take(-1, names, still);
  std::string why;
  EXPECT_EQ(platform::recover(lock, still, false, why), platform::recovery::cannot);
  EXPECT_NE(why.find("atts.dat"), std::string::npos) << why;
  EXPECT_EQ(Tree(), left);
  // Once the folder takes renames again, the set is completed.
  EXPECT_EQ(platform::recover(lock, platform::system_io(), false, why),
            platform::recovery::put_in_place);
  EXPECT_EQ(Get("rxtx.dat"), "new\r\n");
}

// A set already whole, old or new, whose journal a read-only folder keeps: the next run says so
// and goes on, removing nothing; once the folder is writable, the run after it removes every
// leftover.
TEST_F(ReplaceTest, AWholeSetInAReadOnlyFolderIsLeftForAWritableOne) {
  struct WholeCase {
    const char* why;
    int renamed;     // renames the commit made before the disk failed
    bool undo_keps;  // keps.dat then put back by hand, as an undo that went through
    bool is_new;
  };
  const WholeCase cases[] = {
      {"every rename made", 3, false, true},
      {"one rename made, then undone", 1, true, false},
  };
  const char* names[] = {"keps.dat", "atts.dat", "rxtx.dat"};
  for (const WholeCase& t : cases) {
    SCOPED_TRACE(t.why);
    Clear();
    for (const char* n : names) support::write_file(n, kOld);
    {
      failing_after io(t.renamed);
      platform::replacement_file files[3];
      platform::replacement_file* set[3];
      ASSERT_NO_FATAL_FAILURE(WriteNew(names, io, files, set));
      (void)platform::commit(set);
    }
    if (t.undo_keps) {
      for (const auto& e : fs::directory_iterator(".")) {
        std::string n = e.path().filename().string();
        if (n.rfind("keps.dat.", 0) == 0 && Get(n) == kOld) fs::rename(n, "keps.dat");
      }
    }
    const auto left = Tree();
    ASSERT_GT(left.size(), 3U);  // the journal and what it names
    failing_after read_only(0);
    platform::file_lock lock;
    lock.take(-1, names, read_only);
    std::string why;
    std::vector<platform::recovery_note> notes;
    EXPECT_EQ(platform::recover(lock, read_only, false, why, &notes), platform::recovery::none);
    EXPECT_EQ(why, "");
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_EQ(notes[0].text.rfind("the data files are whole; the interrupted run's journal, "
                                  "temporaries and backups go when the folder is writable (cannot "
                                  "remove ",
                                  0),
              0U)
        << notes[0].text;
    EXPECT_NE(notes[0].text.find("Read-only file system)"), std::string::npos) << notes[0].text;
    EXPECT_EQ(Tree(), left);
    notes.clear();
    EXPECT_NE(platform::recover(lock, platform::system_io(), false, why, &notes),
              platform::recovery::cannot)
        << why;
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(Tree(), (std::set<std::string>{"./atts.dat", "./keps.dat", "./rxtx.dat"}));
    for (const char* n : names) EXPECT_EQ(Get(n), t.is_new ? "new\r\n" : kOld) << n;
  }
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
  support::write_file("keps.dat", kOld);
  const auto before = support::file_id("keps.dat");
  ASSERT_NE(before, std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
  platform::replacement_file f;
  ASSERT_TRUE(f.open("keps.dat", mounted));
  EXPECT_EQ(Tree(), std::set<std::string>{"./keps.dat"});
  f.write("7\n");
  ASSERT_TRUE(f.close() && f.commit());
  EXPECT_EQ(support::file_id("keps.dat"), before);
  EXPECT_EQ(Get("keps.dat"), "7\r\n");
}

}  // namespace
