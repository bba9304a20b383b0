// What the unit tests need of the system beneath them, the same on POSIX and on Windows: files
// and pipes by descriptor, the name a descriptor was opened under, scratch folders, captured
// output; and, where only POSIX has it, a child process run under limits or as another user.
// Each test that needs what a system lacks asks here and is skipped by its own reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace support {

#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif
// What only POSIX has: symbolic links the run follows, FIFOs, owners, mode bits and a umask,
// child processes under limits or as another user.
inline constexpr bool kSymbolicLinks = kPosix;
inline constexpr bool kFifos = kPosix;
inline constexpr bool kOwners = kPosix;
inline constexpr bool kModeBits = kPosix;
inline constexpr bool kChildProcesses = kPosix;

// A descriptor open for reading and writing on a file of its own that holds `bytes`,
// positioned at its start; the file goes with the last descriptor on it. -1 if none was made.
int file_holding(const std::string& bytes);
// A stream over the descriptor, for reading and writing; it closes the descriptor.
std::FILE* stream_on(int fd);
// Every byte of the file `fd` is open on, from its start; the descriptor's position is kept.
std::string contents(int fd);
// A pipe in binary mode: fds[0] reads what fds[1] writes.
bool make_pipe(int fds[2]);
bool write_all(int fd, const std::string& bytes);
// What is left to read on `fd`, up to its end.
std::string read_rest(int fd);
int dup_fd(int fd);
void close_fd(int fd);
// The last part of the name `fd` was opened under ("keps.dat.0001234.00.tmp"); empty if it
// cannot be told.
std::string name_of(int fd);
// Which file a name stands for (device and file number): the same after a write in place.
std::pair<std::uint64_t, std::uint64_t> file_id(const std::filesystem::path& p);
// Makes `p` a file that may not be written (mode 0444; FILE_ATTRIBUTE_READONLY on Windows).
bool make_read_only(const std::filesystem::path& p);
// Whether a file that may not be written is refused to this process: not to root on POSIX.
bool read_only_binds();

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);
// Every name under `dir`, from it on with forward slashes ("./sub/real.dat"), links as links.
std::set<std::string> tree(const std::filesystem::path& dir);

// A fresh folder in the system's temporary folder, its name beginning with `prefix`; removed
// with all in it at the end, whatever its mode became.
class scratch_dir {
 public:
  explicit scratch_dir(const std::string& prefix);
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // `name` in it, with forward slashes, as the run takes names.
  std::string operator/(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A scratch folder that is the current one while this lives.
class in_scratch_dir {
 public:
  explicit in_scratch_dir(const std::string& prefix);
  ~in_scratch_dir();
  in_scratch_dir(const in_scratch_dir&) = delete;
  in_scratch_dir& operator=(const in_scratch_dir&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  std::filesystem::path home_;
  scratch_dir dir_;
};

// A stream whose output the test reads back; closed at the end unless taken over.
class captured_output {
 public:
  captured_output();
  ~captured_output();
  captured_output(const captured_output&) = delete;
  captured_output& operator=(const captured_output&) = delete;
  std::FILE* file() const { return file_; }
  // All written so far; writing goes on after it.
  std::string text() const;

 private:
  std::FILE* file_;
};

// What a child process printed and how it ended: its exit status, or 1000 and the signal.
struct child_outcome {
  int status;
  std::string output;
};
// Runs `body` in a child process once `prepare` has succeeded there; what `body` writes to
// the stream it is given comes back through a pipe, and its result is the exit status. A
// `prepare` that fails ends the child with `not_prepared`. Only where kChildProcesses holds.
child_outcome run_in_child(const std::function<bool()>& prepare,
                           const std::function<int(std::FILE*)>& body, int not_prepared);
// For `prepare`: no file of the process grows beyond `bytes`; false if that cannot be set.
bool limit_file_size(std::uint64_t bytes);
// For `prepare`: where the process is root, it goes on as user and group `uid` (root writes
// through any mode); anyone else stays as they are. False if that cannot be done.
bool run_as(unsigned uid);

}  // namespace support
