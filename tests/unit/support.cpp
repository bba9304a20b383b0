// The test support that needs nothing of the system beyond the C++ library.
#include "support.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace support {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> tree(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.insert(e.path().generic_string());
  }
  return names;
}

scratch_dir::scratch_dir(const std::string& prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << prefix << std::hex << (random() & 0xFFFFFFFFu);
    fs::path p = base / name.str();
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("no scratch folder could be made in " + base.string());
}

scratch_dir::~scratch_dir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // A folder that takes no new file or a read-only file (which Windows will not remove).
    if (!it->is_symlink(ec)) {
      fs::permissions(it->path(),
                      it->is_directory(ec) ? fs::perms::owner_all
                                           : fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string scratch_dir::operator/(const std::string& name) const {
  return (path_ / name).generic_string();
}

in_scratch_dir::in_scratch_dir(const std::string& prefix)
    : home_(fs::current_path()), dir_(prefix) {
  fs::current_path(dir_.path());
}

in_scratch_dir::~in_scratch_dir() {
  std::error_code ec;
  fs::current_path(home_, ec);
}

std::FILE* stream_on(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w+b");
  if (f == nullptr) close_fd(fd);
  return f;
}

// A file of its own, by a name no other test process takes (the C library's tmpfile names them
// in a fixed order on Windows, and two tests at once meet).
captured_output::captured_output() : file_(stream_on(file_holding(""))) {
  if (file_ == nullptr) throw std::runtime_error("no temporary file for the output");
}

captured_output::~captured_output() { std::fclose(file_); }

std::string captured_output::text() const {
  std::fflush(file_);
  std::string all;
  std::rewind(file_);
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file_)) > 0;) {
    all.append(block, got);
  }
  std::fseek(file_, 0, SEEK_END);
  return all;
}

}  // namespace support
