#include "platform/commit.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/commit_journal.h"
#include "platform/process.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr std::size_t kNone = ~std::size_t{0};

// A folder's flush that failed; a folder that cannot be flushed at all (EINVAL) or opened for
// it (EBADF) is left to the system.
bool FlushFailed(io_ops& io, int dir) {
  return io.fsync(dir) != 0 && errno != EINVAL && errno != EBADF;
}

std::string InFolder(const std::string& where, const std::string& name) {
  if (name.empty()) return where;
  return where == "." ? name : where + "/" + name;
}

}  // namespace

// A commit as it goes: the set, the order of its renames, its journal and how far it got. Each
// step below is one of commit()'s, which takes them in the order they are written here, the
// order of the steps in README.md's "All or nothing".
struct set_commit {
  explicit set_commit(std::span<replacement_file* const> set) : files(set) {}

  std::span<replacement_file* const> files;
  std::vector<std::size_t> order;  // the files in the order of their renames
  std::string journal_name;
  std::string journal_text;
  std::vector<std::size_t> leaders;  // the first file of each folder with a temporary
  std::vector<std::size_t> written;  // those whose folders hold the journal
  std::size_t failed = kNone;        // the file whose step failed
  bool began = false;                // the first rename, the commit point, is made
  bool whole = true;                 // the set stands whole, old or new
  std::string why;                   // the first step that failed, its file and errno's reason
  bool left = false;                 // the journal stays, with the files it names
  bool backups_left = false;         // the set is whole, but a backup would not go

  // Says which file a step failed on and why, errno being the step's; the first one counts.
  void Failed(const char* what, const replacement_file& f, const std::string& name,
              const char* more = "") {
    if (why.empty())
      why = std::string(what) + " " + InFolder(f.where_, name) + more + ": " + std::strerror(errno);
  }

  // The first file of each folder among those that `counts`.
  std::vector<std::size_t> FolderLeaders(bool (*counts)(const replacement_file&)) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!counts(*files[i])) continue;
      bool seen = false;
      for (std::size_t j : found) seen = seen || same_file(files[j]->dir_st_, files[i]->dir_st_);
      if (!seen) found.push_back(i);
    }
    return found;
  }

  // Step 1 is each file's own close(), which flushes it: here it is only seen to, since a file
  // still open, or one whose writes failed, has nothing whole to put in place.
  std::size_t FirstNotClosed() const {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i]->out_.is_open() || files[i]->out_.failed()) return i;
    }
    return kNone;
  }

  // Each old file is kept under a second name first, so that a rename can be undone. One that
  // cannot be kept so is renamed last, where no later rename can fail and leave it to be undone.
  void KeepOldFiles() {
    std::vector<std::size_t> last;
    for (std::size_t i = 0; i < files.size(); ++i) {
      replacement_file& f = *files[i];
      bool kept = f.temp_.empty() || !f.existed_ || f.make_backup();
      (kept ? order : last).push_back(i);
    }
    order.insert(order.end(), last.begin(), last.end());
  }

  // The journal's text, naming the station and every temporary and backup of the set in the
  // order of the renames, and the folders it goes in.
  void ComposeJournal() {
    journal j;
    file_status station;
    if (!files.empty() && files[0]->io_->stat(AT_FDCWD, ".", station) == 0) {
      j.station_dev = station.dev;
      j.station_ino = station.ino;
      j.station_path = files[0]->io_->current_folder();
    }
    for (std::size_t i : order) {
      const replacement_file& f = *files[i];
      if (f.temp_.empty()) continue;
      std::string backup = !f.backup_.empty() ? f.backup_
                           : f.existed_       ? std::string(kNotKept)
                                              : std::string(kNoOldFile);
      j.entries.push_back({f.dir_st_.dev, f.dir_st_.ino, f.where_, f.target_, f.temp_, backup});
    }
    journal_name = JournalName();
    journal_text = JournalText(j);
    leaders = FolderLeaders([](const replacement_file& f) { return !f.temp_.empty(); });
  }

  // Every temporary and backup of the set reaches the disk before any journal can, in every
  // folder: a journal found after a power cut then names only files that were there, and a
  // temporary gone is one renamed. Unflushed, a folder's entries may reach the disk in any
  // order, and a temporary lost with the power would pass for one renamed.
  void FlushFoldersBeforeJournal() {
    for (std::size_t i : leaders) {
      if (FlushFailed(*files[i]->io_, files[i]->dir_)) {
        Failed("cannot flush the folder", *files[i], "");
        failed = i;
        return;
      }
    }
  }

  // The journal in each folder of the set, each flushed with its folder.
  void WriteJournals() {
    if (failed != kNone) return;
    for (std::size_t i : leaders) {
      if (!WriteJournal(*files[i]->io_, files[i]->dir_, journal_name, journal_text)) {
        Failed("cannot write", *files[i], journal_name);
        failed = i;
        return;
      }
      written.push_back(i);
    }
  }

  // The temporaries over their targets, one after another; the first rename is the commit
  // point.
  void RenameIntoPlace() {
    if (failed != kNone) return;
    for (std::size_t i : order) {
      replacement_file& f = *files[i];
      if (f.temp_.empty()) continue;
      if (f.io_->rename(f.dir_, f.temp_.c_str(), f.dir_, f.target_.c_str()) != 0) {
        Failed("cannot rename", f, f.temp_, (" over " + f.target_).c_str());
        failed = i;
        return;
      }
      began = true;
      untrack_temp(f.slot_);
      f.slot_ = -1;
      f.temp_.clear();
      f.renamed_ = true;
    }
  }

  // The renames are on disk once their folders are.
  void FlushFoldersAfterRenames() {
    if (failed != kNone) return;
    for (std::size_t i : FolderLeaders([](const replacement_file& f) { return f.renamed_; })) {
      if (FlushFailed(*files[i]->io_, files[i]->dir_)) {
        Failed("cannot flush the folder", *files[i], "");
        failed = i;
        return;
      }
    }
  }

  // After a failure past the commit point: the old files back from their backups, from the
  // set's last file to its first. An old file kept by no backup cannot come back: undoing the
  // others would make a mix that no run could mend, so the set is left for the next run to complete
  // instead.
  void UndoRenames() {
    bool can_undo = true;
    for (const replacement_file* f : files) {
      can_undo = can_undo && (!f->renamed_ || !f->backup_.empty() || !f->existed_);
    }
    for (std::size_t i = files.size(); i-- > 0;) whole = can_undo && files[i]->undo() && whole;
    for (replacement_file* f : files) (void)f->io_->fsync(f->dir_);
  }

  // The set is whole, old or new: the journal goes first, so that no moment shows a journal
  // that names a backup already gone. Where it cannot go, the temporaries and backups it names
  // stay with it, for the next run to read.
  void DropJournalsAndBackups() {
    bool dropped = whole;
    for (std::size_t i : written) {
      if (!dropped) break;
      dropped = DropJournal(*files[i]->io_, files[i]->dir_, journal_name);
      if (!dropped) Failed("cannot remove", *files[i], journal_name);
    }
    left = !written.empty() && !dropped;
    for (replacement_file* f : files) {
      if (dropped) {
        // One the folder will not let go (read-only now) is a leftover the next run removes.
        if (!f->backup_.empty() && f->io_->unlink(f->dir_, f->backup_.c_str()) != 0) {
          Failed("cannot remove", *f, f->backup_);
          backups_left = true;
        }
        f->backup_.clear();
      } else {
        untrack_temp(f->slot_);
        f->slot_ = -1;
        f->temp_.clear();
        f->kept_ = true;
      }
      f->renamed_ = false;
    }
  }
};

// The commit point is the first rename. Before it, the old files stand, and a run killed then
// leaves its temporaries, its backups and perhaps its journal, all of which the next run
// removes: every entry's temporary is still there. From it on, the journal is on disk in each
// folder of the set, naming every temporary and every backup, and the next run completes the
// set (rolls forward) unless an entry was undone, in which case it puts the old files back.
int commit(std::span<replacement_file* const> files, bool* unfinished, std::string* said) {
  if (unfinished != nullptr) *unfinished = false;
  set_commit c(files);
  if (std::size_t open = c.FirstNotClosed(); open != kNone) return static_cast<int>(open);
  c.KeepOldFiles();
  c.ComposeJournal();
  c.FlushFoldersBeforeJournal();
  c.WriteJournals();
  c.RenameIntoPlace();
  c.FlushFoldersAfterRenames();
  if (c.failed != kNone && c.began) c.UndoRenames();
  c.DropJournalsAndBackups();
  if (!c.whole && unfinished != nullptr) *unfinished = true;
  if (said != nullptr) {
    *said = c.why;
    if (c.left) *said += "; the journal and the files it names stay for the next run";
    if (c.backups_left) *said += "; the next run in a writable folder removes what is left";
  }
  return c.failed == kNone ? -1 : static_cast<int>(c.failed);
}

bool replacement_file::commit() {
  replacement_file* self[] = {this};
  return platform::commit(self) < 0;
}

}  // namespace platform
