#include "platform/commit.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/commit_journal.h"
#include "platform/process.h"
#include "platform/system.h"

namespace platform {
namespace {

bool SameFolder(const file_status& a, const file_status& b) {
  return a.dev == b.dev && a.ino == b.ino;
}

}  // namespace

namespace {

constexpr std::size_t kNone = ~std::size_t{0};

// The first file of each folder among `files` that has a temporary: where its journal goes.
std::vector<std::size_t> FolderLeaders(std::span<replacement_file* const> files, const auto& dir_st,
                                       const auto& has_temp) {
  std::vector<std::size_t> leaders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!has_temp(*files[i])) continue;
    bool seen = false;
    for (std::size_t j : leaders) seen = seen || SameFolder(dir_st(*files[j]), dir_st(*files[i]));
    if (!seen) leaders.push_back(i);
  }
  return leaders;
}

}  // namespace

// The commit point is the first rename. Before it, the old files stand, and a run killed then
// leaves its temporaries, its backups and perhaps its journal, all of which the next run
// removes: every entry's temporary is still there. From it on, the journal is on disk in each
// folder of the set, naming every temporary and every backup, and the next run completes the
// set (rolls forward) unless an entry was undone, in which case it puts the old files back.
int commit(std::span<replacement_file* const> files, bool* unfinished) {
  if (unfinished != nullptr) *unfinished = false;
  const std::size_t n = files.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (files[i]->out_.is_open() || files[i]->out_.failed()) return static_cast<int>(i);
  }
  // Each old file is kept under a second name first, so that a rename can be undone. One that
  // cannot be kept so is renamed last, where no later rename can fail and leave it to be undone.
  std::vector<std::size_t> order;
  std::vector<std::size_t> last;
  for (std::size_t i = 0; i < n; ++i) {
    replacement_file& f = *files[i];
    bool kept = f.temp_.empty() || !f.existed_ || f.make_backup();
    (kept ? order : last).push_back(i);
  }
  order.insert(order.end(), last.begin(), last.end());

  journal j;
  file_status station;
  if (n > 0 && files[0]->io_->stat(AT_FDCWD, ".", station) == 0) {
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
  const std::string name = JournalName();
  const std::string text = JournalText(j);
  auto dir_st = [](const replacement_file& f) -> const file_status& { return f.dir_st_; };
  std::vector<std::size_t> leaders =
      FolderLeaders(files, dir_st, [](const replacement_file& f) { return !f.temp_.empty(); });
  std::size_t failed = kNone;
  // Every temporary and backup of the set reaches the disk before any journal can, in every
  // folder: a journal found after a power cut then names only files that were there, and a
  // temporary gone is one renamed. Unflushed, a folder's entries may reach the disk in any
  // order, and a temporary lost with the power would pass for one renamed.
  for (std::size_t i : leaders) {
    replacement_file& f = *files[i];
    if (f.io_->fsync(f.dir_) != 0 && errno != EINVAL && errno != EBADF) {
      failed = i;
      break;
    }
  }
  std::vector<std::size_t> written;
  for (std::size_t i : leaders) {
    if (failed != kNone) break;
    if (!WriteJournal(*files[i]->io_, files[i]->dir_, name, text)) {
      failed = i;
      break;
    }
    written.push_back(i);
  }

  bool began = false;
  for (std::size_t k = 0; failed == kNone && k < order.size(); ++k) {
    replacement_file& f = *files[order[k]];
    if (f.temp_.empty()) continue;
    if (f.io_->rename(f.dir_, f.temp_.c_str(), f.dir_, f.target_.c_str()) != 0) {
      failed = order[k];
      break;
    }
    began = true;
    untrack_temp(f.slot_);
    f.slot_ = -1;
    f.temp_.clear();
    f.renamed_ = true;
  }
  // The renames are on disk once their folders are; a folder that cannot be flushed at all
  // (EINVAL) or opened for it (EBADF) is left to the system.
  for (std::size_t i :
       FolderLeaders(files, dir_st, [](const replacement_file& f) { return f.renamed_; })) {
    replacement_file& f = *files[i];
    if (failed == kNone && f.io_->fsync(f.dir_) != 0 && errno != EINVAL && errno != EBADF) {
      failed = i;
    }
  }
  bool whole = true;
  if (failed != kNone && began) {
    // An old file kept by no backup cannot come back: undoing the others would make a mix
    // that no run could mend, so the set is left for the next run to complete instead.
    bool can_undo = true;
    for (const replacement_file* f : files) {
      can_undo = can_undo && (!f->renamed_ || !f->backup_.empty() || !f->existed_);
    }
    for (std::size_t i = n; i-- > 0;) whole = can_undo && files[i]->undo() && whole;
    for (replacement_file* f : files) (void)f->io_->fsync(f->dir_);
  }
  // The set is whole, old or new: the journal goes first, so that no moment shows a journal
  // that names a backup already gone.
  bool dropped = whole;
  for (std::size_t i : written) {
    dropped = dropped && DropJournal(*files[i]->io_, files[i]->dir_, name);
  }
  for (replacement_file* f : files) {
    if (dropped) {
      if (!f->backup_.empty()) (void)f->io_->unlink(f->dir_, f->backup_.c_str());
      f->backup_.clear();
    } else {
      // A journal stays: the temporaries and backups it names are what the next run reads.
      untrack_temp(f->slot_);
      f->slot_ = -1;
      f->temp_.clear();
      f->kept_ = true;
    }
    f->renamed_ = false;
  }
  if (!whole && unfinished != nullptr) *unfinished = true;
  return failed == kNone ? -1 : static_cast<int>(failed);
}

bool replacement_file::commit() {
  replacement_file* self[] = {this};
  return platform::commit(self) < 0;
}

}  // namespace platform
