// Files that replace others only once all of them are complete: each is written under a short
// temporary name in its target's folder, flushed to disk, and then all are renamed over their
// targets together, or none is. A journal in each folder names the set while it is put in
// place, so that the next run, under the lock of every folder involved, completes or undoes
// what an interrupted commit left; a file that is discarded leaves nothing behind.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"

namespace platform {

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
  // Whether open would succeed, as far as can be told without making or changing anything.
  bool would_open(const char* name, io_ops& io);
  void write(std::string_view text) { out_.write(text); }
  void write_line(std::string_view text) { out_.write_line(text); }
  void put(std::string_view bytes) { out_.put(bytes); }
  bool failed() const { return out_.failed(); }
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
  friend int commit(std::span<replacement_file* const> files, bool* unfinished);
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
  bool existed_ = false;
  bool in_place_ = false;  // a device, a FIFO, or a file mounted on its name
  bool durable_ = true;    // flushed to disk at its close
  bool renamed_ = false;
  bool kept_ = false;  // left, with its backup, for the next run to complete
  std::string where_;  // the target's folder as the station folder names it
};

// Puts every file of `files`, each closed, in place of its target, and flushes their folders:
// all of them, or, if one cannot be put in place, none (those already renamed are put back).
// Returns the index of the file that failed, or -1. Where the renames already made cannot all
// be undone, the journal, the temporaries and the backups stay for the next run, which makes
// the set whole, and `unfinished` is set.
int commit(std::span<replacement_file* const> files, bool* unfinished = nullptr);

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

// What an interrupted commit left in the folders of `lock`, and what was done about it.
enum class recovery {
  none,          // nothing to make whole: the old set stands (a journal's leftovers removed)
  put_in_place,  // the interrupted run's set was completed
  put_back,      // the old set was put back
  cannot,        // the set could not be made whole; nothing was removed (`why` says why)
};
// What a journal named that no run can make whole any more, said once by the run that removes
// it (and by a dry run beforehand): the files of a folder that is gone or is another folder now,
// and the set of another station that is gone.
struct recovery_note {
  std::string file;  // the journal, as the station folder names it
  std::string text;
};
// Reads the journals of this station in the locked folders and makes each set whole, before
// anything else is made there; and those of another station that is gone (its folder, or its
// velkran4.cfg), as far as its files are in the locked folders. With `dry_run`, changes nothing
// and says what a run would do. `notes`, where given, gets what could not be made whole.
recovery recover(const file_lock& lock, io_ops& io, bool dry_run, std::string& why,
                 std::vector<recovery_note>* notes = nullptr);

}  // namespace platform
