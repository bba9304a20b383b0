// The directory of a target's own that each input's files are put in: made at the start under
// TMPDIR, emptied before each input, and removed when the target ends, a broken rule included.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace fuzz {

inline std::string scratch;
inline int scratch_fd = -1;
inline int dev_null = -1;  // a key press that finds the end of its input

inline void put_file(const char* name, std::string_view bytes) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// What the file `name` holds, or nothing where it cannot be opened.
inline std::optional<std::string> get_file(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buf[65536];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

// The names in the current directory.
inline std::set<std::string> listing() {
  std::set<std::string> names;
  DIR* dir = opendir(".");
  FUZZ_CHECK(dir != nullptr);
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

// Goes into the scratch directory and removes what an earlier input left there.
inline void enter_empty_scratch() {
  FUZZ_CHECK(fchdir(scratch_fd) == 0);
  for (const std::string& name : listing()) {
    if (unlink(name.c_str()) != 0) rmdir(name.c_str());
  }
}

inline void remove_scratch() {
  if (scratch.empty() || fchdir(scratch_fd) != 0) return;
  for (const std::string& name : listing()) {
    if (unlink(name.c_str()) != 0) rmdir(name.c_str());
  }
  if (home_fd >= 0 && fchdir(home_fd) == 0) rmdir(scratch.c_str());
  scratch.clear();
}

// For LLVMFuzzerInitialize: libFuzzer's paths are relative to where it started, so each input
// goes into the scratch directory and comes back out.
inline void make_scratch(const char* target) {
  home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkran4-" + target + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (home_fd < 0 || mkdtemp(name.data()) == nullptr) {
    std::fprintf(stderr, "velkran4 %s: scratch directory: ", target);
    std::perror(nullptr);
    std::exit(1);
  }
  scratch = name.data();
  scratch_fd = open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  dev_null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::atexit(remove_scratch);
  on_fail = remove_scratch;  // an abort runs no atexit handler
}

}  // namespace fuzz
