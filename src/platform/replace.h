// A file that replaces another only once it is complete: written under a temporary name beside
// its target, then renamed over it. Until then the old file stands untouched; a file that is
// discarded leaves nothing behind.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_text.h"

namespace platform {

class replacement_file {
 public:
  replacement_file() = default;
  ~replacement_file() { discard(); }
  replacement_file(const replacement_file&) = delete;
  replacement_file& operator=(const replacement_file&) = delete;

  // Fails where fopen(name, "w") would: a directory of that name, a file that cannot be opened
  // for writing, a directory that takes no new file. Through a symbolic link, the file it
  // leads to is the one replaced; the link stays.
  bool open(const char* name, io_ops& io);
  void write(std::string_view text) { out_.write(text); }
  void write_line(std::string_view text) { out_.write_line(text); }
  bool failed() const { return out_.failed(); }
  // Flushes and closes the temporary file; false if anything written was lost.
  bool close() { return out_.close(); }
  // Puts the closed file in place of its target.
  bool commit();
  // Closes the file if need be and removes it, unless it was committed.
  void discard();

 private:
  dos_writer out_;
  std::string target_;
  std::string temp_;  // empty once committed or discarded, or where the target is no plain file
};

}  // namespace platform
