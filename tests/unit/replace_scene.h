// What the replacement file's tests on every system and those on POSIX alone share: a fresh
// scratch directory for each test, the bytes and names found there, and the cases where open
// must fail as fopen "w" would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "platform/replace.h"
#include "support.h"

namespace replace_scene {

inline const char kOld[] = "2\r\n101\r\n100\r\n";

inline std::string Get(const std::string& name) { return support::read_file(name); }

// Every name under the current directory, links as links.
inline std::set<std::string> Tree() { return support::tree("."); }

// Where fopen "w" fails, open fails too, and before it has made anything.
struct OpenFailCase {
  const char* why;
  const char* name;
  void (*setup)();
};

// Each test runs in a fresh directory of its own, as the program runs in the station's.
class Scene : public testing::Test {
 protected:
  static void Clear() {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(e.path());
    }
  }

  static void ExpectEachOpenFails(std::span<const OpenFailCase> cases) {
    for (const auto& t : cases) {
      SCOPED_TRACE(t.why);
      Clear();
      t.setup();
      const auto before = Tree();
      platform::replacement_file f;
      EXPECT_FALSE(f.open(t.name, platform::system_io()));
      EXPECT_EQ(Tree(), before);
    }
  }

  // Each of `names` opened on `io` and written "new", closed, and put in `set` for a commit.
  static void WriteNew(std::span<const char* const> names, platform::io_ops& io,
                       platform::replacement_file* files, platform::replacement_file** set) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_TRUE(files[i].open(names[i], io));
      files[i].write("new\n");
      ASSERT_TRUE(files[i].close());
      set[i] = &files[i];
    }
  }

  support::in_scratch_dir dir_{"replace_test."};
};

}  // namespace replace_scene
