// One run at a time in the folders where a run makes its data files, held from the moment
// velkran4.cfg opens until those files are in place or discarded.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/io.h"

namespace platform {

// The lock that lets one run at a time work in a folder: an flock on the station folder
// itself, and on each folder that a data file's link leads to, taken in the order of their
// device and inode numbers so that two runs never wait for each other. A folder can be renamed
// over by no editor, so no run can miss another's lock (on Windows, where a folder takes no
// byte lock, the io_ops give it a mutex named by the folder's identity). Where a folder cannot
// be locked (a file system without locks), the byte lock on velkran4.cfg's own descriptor is
// the one in force.
class file_lock {
 public:
  file_lock() = default;
  ~file_lock() { release(); }
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

  // Waits for the locks; after about a second of waiting it says so once on standard error.
  // `cfg` is velkran4.cfg's descriptor, `names` the data files. With `wait` false the folders
  // are only opened, for a dry run that changes nothing and waits for no one.
  void take(int cfg, std::span<const char* const> names, io_ops& io, bool wait = true);
  void release();

  struct folder {
    int fd = -1;
    file_status st;
    std::string path;  // as the station folder names it
  };
  const std::vector<folder>& folders() const { return folders_; }

 private:
  io_ops* io_ = nullptr;
  int cfg_ = -1;
  std::vector<folder> folders_;
};

}  // namespace platform
