// Files that replace others only once all of them are complete: each is written under a short
// temporary name in its target's folder and flushed to disk, and then all are renamed over
// their targets together, or none is (commit.h); a file that is discarded leaves nothing
// behind.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_text.h"

namespace platform {

// Whether a refusal to set a file's mode (errno's value) is that of a file system that keeps no
// modes, as FAT, SMB shares and many FUSE file systems answer, rather than a fault.
bool keeps_no_modes(int error);
// Whether a file system of that kind keeps no modes: FAT, exFAT and SMB shares, and FAT or exFAT
// through FUSE. Other FUSE file systems are not told apart: FUSE names only their subtype.
bool keeps_no_modes(const file_system_kind& kind);

class replacement_file {
 public:
  replacement_file() = default;
  ~replacement_file();
  replacement_file(const replacement_file&) = delete;
  replacement_file& operator=(const replacement_file&) = delete;

  // Fails where fopen(name, "w") would: a directory of that name, a file that cannot be opened
  // for writing, a directory that takes no new file; and at once for a FIFO with no reader.
  // Through a symbolic link, the file it leads to is the one replaced; the link stays. Removes
  // the temporary files that a run which was killed left for `name` in that folder.
  bool open(const char* name, io_ops& io);
  // Whether open would succeed, as far as can be told without making or changing anything;
  // `modes_kept`, where given, whether the file system would give the replacement its old
  // file's mode.
  bool would_open(const char* name, io_ops& io, bool* modes_kept = nullptr);
  void write(std::string_view text) { out_.write(text); }
  void write_line(std::string_view text) { out_.write_line(text); }
  void put(std::string_view bytes) { out_.put(bytes); }
  bool failed() const { return out_.failed(); }
  // Where a write, the flush or the close failed: the file written, as the station folder
  // names it, and errno's reason ("keps.dat.0004242.00.tmp: No space left on device"); empty
  // if none did.
  std::string failure() const;
  // Where open() could make no temporary beside the target, or give it the old file's mode:
  // the target, as the station folder names it, and errno's reason ("keps.dat's temporary in
  // .: Read-only file system"); empty otherwise.
  std::string open_failure() const;
  // Starts the file on its way to disk, for a close that follows the closes of others.
  void start_close() {
    if (durable_) out_.start_sync();
  }
  // Flushes the file to disk and closes it; false if anything written was lost.
  bool close();
  // Puts this file, closed, in place of its target: `commit` of this one alone.
  bool commit();
  // Closes the file if need be and removes it, unless it was committed; then lets its folder go.
  void discard();

 private:
  friend struct set_commit;  // commit.cpp
  friend class file_lock;
  void reset();
  bool find(const char* name, io_ops& io, file_status& st);
  bool resolve(const char* name);
  void remove_stale() const;
  bool create_temp(const file_status* old);
  bool make_backup();
  bool copy_backup(const std::string& name);
  bool undo();

  io_ops* io_ = nullptr;
  dos_writer out_;
  int dir_ = -1;        // the target's folder
  file_status dir_st_;  // to flush each folder once
  std::string prefix_;  // the name the file is opened by, without its folder: its temporaries'
  std::string target_;  // the target's name in that folder
  std::string temp_;    // empty once committed or discarded, or where it is written in place
  std::string backup_;  // the old file under a second name while the files are put in place
  int slot_ = -1;       // the temporary's entry for the signal handler
  int attempt_ = 0;     // the counter in the temporary's name
  int temp_error_ = 0;  // errno where no temporary could be made
  bool existed_ = false;
  bool in_place_ = false;  // a device, a FIFO, or a file mounted on its name
  bool durable_ = true;    // flushed to disk at its close
  bool renamed_ = false;
  bool kept_ = false;  // left, with its backup, for the next run to complete
  std::string where_;  // the target's folder as the station folder names it
};

}  // namespace platform
