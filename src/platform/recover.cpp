#include "platform/recover.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/commit_journal.h"
#include "platform/lock.h"
#include "platform/system.h"

namespace platform {

namespace {

enum class entry_state { pending, renamed, undone };

struct open_entry {
  const journal_entry* e;
  int dir;
  bool opened;        // here, so closed here; or else a locked folder's
  std::string where;  // the folder as this station names it
  entry_state state;
};

// An entry no run can make whole: its folder is gone or another now (`how`), or, for another
// station's journal, it lies outside this run's folders (`how` empty).
struct lost_entry {
  const journal_entry* e;
  const char* how;
};

bool Exists(io_ops& io, int dir, const std::string& name) {
  file_status st;
  return io.stat(dir, name.c_str(), st) == 0;
}

// What one entry's files show: its temporary there, not renamed; gone, renamed, unless the old
// file's backup (or, for a file that was new, the file itself) is gone too: undone.
entry_state StateOf(io_ops& io, int dir, const journal_entry& e) {
  if (Exists(io, dir, e.temp)) return entry_state::pending;
  if (e.backup == kNotKept) return entry_state::renamed;
  const std::string& evidence = e.backup == kNoOldFile ? e.target : e.backup;
  return Exists(io, dir, evidence) ? entry_state::renamed : entry_state::undone;
}

std::string Failed(const char* what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}

// "a", "a and b", "a, b and c"
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string InFolder(const std::string& where, const std::string& name) {
  return where == "." ? name : where + "/" + name;
}

// An entry's folder as another station's journal names it, relative to that station's folder.
std::string OwnersName(const journal& j, const journal_entry& e) {
  if (e.where[0] == '/') return e.where;
  return e.where == "." ? j.station_path : j.station_path + "/" + e.where;
}

// A folder known by its numbers may still be another: a folder removed and made again can get
// the same inode number. Ours holds the journal or a file of the entry (the journal goes before
// the backups, and the backups before the temporaries); one that holds none of them is another.
// An entry with no backup leaves nothing to tell by once its journal is gone: it is taken as
// the same.
bool SameFolder(io_ops& io, int dir, const std::string& journal_name, const journal_entry& e) {
  if (e.backup == kNoOldFile || e.backup == kNotKept) return true;
  return Exists(io, dir, journal_name) || Exists(io, dir, e.temp) || Exists(io, dir, e.backup);
}

// Numbers tell folders apart, but never alone that a folder is gone: a disk attached again
// comes back under another device number, and one mounted elsewhere under other paths too. A
// folder whose numbers differ is the entry's where it holds the journal or a file of the entry.
bool KnownAgain(io_ops& io, int dir, const file_status& st, const std::string& journal_name,
                const journal_entry& e) {
  if (st.dev == e.dev && st.ino == e.ino) return SameFolder(io, dir, journal_name, e);
  bool kept = e.backup != kNoOldFile && e.backup != kNotKept;
  return Exists(io, dir, journal_name) || Exists(io, dir, e.temp) ||
         (kept && Exists(io, dir, e.backup));
}

// A journal whose station numbers are not this station's is still this station's where it
// stands in the station folder beside what it names there: the files of its entries for that
// folder, none of its other entries leading back to it (as another station's entries for a
// folder of its own that links into this one would).
bool OwnByPlace(io_ops& io, const file_lock& lock, const journal& j, const std::string& name) {
  const file_lock::folder* station = nullptr;
  for (const file_lock::folder& f : lock.folders()) {
    if (f.path == ".") station = &f;
  }
  if (station == nullptr || !Exists(io, station->fd, name)) return false;
  bool here = false, beside = false;
  for (const journal_entry& e : j.entries) {
    if (e.where != ".") {
      int dir = OpenFolder(io, AT_FDCWD, e.where.c_str());
      file_status st;
      bool back = dir >= 0 && io.stat(dir, "", st) == 0 && same_file(st, station->st);
      if (dir >= 0) io.close(dir);
      if (back) return false;
      continue;
    }
    here = true;
    bool kept = e.backup != kNoOldFile && e.backup != kNotKept;
    beside = beside || Exists(io, station->fd, e.temp) ||
             (kept ? Exists(io, station->fd, e.backup) : Exists(io, station->fd, e.target));
  }
  return here && beside;
}

// Locked here and now, or on a file system that keeps no locks, where the run goes on without
// them, as file_lock does: not while another run holds it.
bool Lockable(io_ops& io, int dir) {
  return io.flock(dir, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EAGAIN);
}

const file_lock::folder* LockedAs(const file_lock& lock, const journal_entry& e) {
  for (const file_lock::folder& f : lock.folders()) {
    if (f.st.dev == e.dev && f.st.ino == e.ino) return &f;
  }
  return nullptr;
}

// Why the station that wrote `j` will never see to it: its folder gone, another now, or
// without velkran4.cfg (no run starts there). Empty while it is there, or where that cannot be
// told (a journal of an earlier version, a folder that cannot be read now).
std::string StationGone(io_ops& io, const journal& j) {
  if (j.station_path.empty()) return {};
  int dir = OpenFolder(io, AT_FDCWD, j.station_path.c_str());
  if (dir < 0) return errno == ENOENT || errno == ENOTDIR ? "is gone" : "";
  std::string gone;
  file_status st;
  int spellings = 0;
  if (io.stat(dir, "", st) == 0) {
    if (st.dev != j.station_dev || st.ino != j.station_ino) {
      gone = "is another folder now";
    } else if (find_name(io, dir, "velkran4.cfg", spellings).empty()) {
      gone = "has no velkran4.cfg";
    }
  }
  io.close(dir);
  return gone;
}

// What is said of a journal once its set is as whole as it can be made.
std::string NoteOf(const journal& j, const std::string& gone, const std::vector<open_entry>& made,
                   const std::vector<lost_entry>& lost, recovery result, bool dry_run) {
  std::string text;
  if (gone.empty()) {
    // This station's: what went with a folder, folder by folder.
    std::vector<std::string> folders;
    for (const lost_entry& l : lost) {
      if (std::find(folders.begin(), folders.end(), l.e->where) != folders.end()) continue;
      folders.push_back(l.e->where);
      std::vector<std::string> targets;
      const char* how = l.how;
      for (const lost_entry& m : lost) {
        if (m.e->where == l.e->where) targets.push_back(m.e->target);
      }
      if (!text.empty()) text += "; ";
      text += "the folder " + l.e->where + " " + how + ": the interrupted run's " +
              Listed(targets) + " there, new and earlier, went with " +
              (std::strcmp(how, "is gone") == 0 ? "it" : "the one it was");
    }
    return text;
  }
  std::vector<std::string> here, away, went;
  for (const open_entry& o : made) here.push_back(InFolder(o.where, o.e->target));
  for (const lost_entry& l : lost) {
    (*l.how == '\0' ? away : went).push_back(OwnersName(j, *l.e) + "/" + l.e->target);
  }
  text = "another station's interrupted run left its set part-replaced, and that station (" +
         j.station_path + ") " + gone + ": ";
  if (here.empty()) {
    text += "nothing of it is in this station's folders";
  } else if (result == recovery::put_in_place) {
    text += std::string(dry_run ? "the next run puts in place " : "put in place ") + Listed(here);
  } else if (result == recovery::put_back) {
    text += std::string(dry_run ? "the next run puts back " : "put back ") + Listed(here);
  } else {
    text += Listed(here) +
            (dry_run ? " stand as they are, and the next run removes its "
                     : " stand as they were, and its ") +
            "temporaries and backups" + (dry_run ? "" : " were removed");
  }
  if (!went.empty()) text += "; gone with their folders: " + Listed(went);
  if (!away.empty()) text += "; left as they are, their folders locked: " + Listed(away);
  return text;
}

// What the recovery works with, the same for every journal it reads.
struct recovery_run {
  io_ops& io;
  const file_lock& lock;
  bool dry_run;
  std::string& why;                   // where a set cannot be made whole, why
  std::vector<recovery_note>* notes;  // where given, what no run can make whole
};

// One journal's set as it is made whole: where the journal was found, and what its entries
// show. Each step below is one of RecoverOne's, in the order it takes them.
struct set_recovery {
  set_recovery(const recovery_run& r, const journal& jn, const std::string& n,
               const file_lock::folder& f, std::string g)
      : run(r), j(jn), name(n), found(f), gone(std::move(g)) {}

  const recovery_run& run;
  const journal& j;
  const std::string& name;         // the journal's
  const file_lock::folder& found;  // the folder it was found in
  // Why the station that wrote it will never see to it (StationGone); empty for this station's.
  std::string gone;
  std::vector<open_entry> entries;  // those whose folders are open here, each with its state
  std::vector<lost_entry> lost;     // those no run can make whole
  bool forward = false;             // the set is completed; else put back, where need be
  recovery result = recovery::none;

  // Every entry's folder opened and its state read from what exists there; false where a
  // folder of this station's set cannot be opened (`why` says why).
  bool ReadEntries() {
    for (const journal_entry& e : j.entries) {
      if (!gone.empty()) {
        ReadOthersEntry(e);
      } else if (!ReadOwnEntry(e)) {
        return false;
      }
    }
    return true;
  }

  // A folder removed, or removed and made again, took the entry's files with it: the rest of
  // the set is made whole without them, rather than no run ever going on.
  bool ReadOwnEntry(const journal_entry& e) {
    io_ops& io = run.io;
    int dir = OpenFolder(io, AT_FDCWD, e.where.c_str());
    if (dir < 0 && (errno == ENOENT || errno == ENOTDIR)) {
      lost.push_back({&e, "is gone"});
      return true;
    }
    file_status st;
    if (dir < 0 || io.stat(dir, "", st) != 0) {
      run.why = Failed("cannot open", e.where);
      if (dir >= 0) io.close(dir);
      return false;
    }
    if (!KnownAgain(io, dir, st, name, e)) {
      io.close(dir);
      lost.push_back({&e, "is another now"});
      return true;
    }
    entries.push_back({&e, dir, true, e.where, StateOf(io, dir, e)});
    return true;
  }

  // Another station's: in this run's folders, under their locks; elsewhere by its own
  // station's name for the folder, where that folder's lock can be had at once (a dry run
  // takes none, and says what the run would do with it).
  void ReadOthersEntry(const journal_entry& e) {
    io_ops& io = run.io;
    if (const file_lock::folder* f = LockedAs(run.lock, e)) {
      entries.push_back({&e, f->fd, false, f->path, StateOf(io, f->fd, e)});
      return;
    }
    // A folder already opened and locked for an entry before this one: a second lock on it
    // would wait for this run's own.
    auto same = std::find_if(entries.begin(), entries.end(), [&e](const open_entry& o) {
      return o.opened && o.e->dev == e.dev && o.e->ino == e.ino;
    });
    if (same != entries.end()) {
      entries.push_back({&e, same->dir, false, same->where, StateOf(io, same->dir, e)});
      return;
    }
    const std::string where = OwnersName(j, e);
    int dir = OpenFolder(io, AT_FDCWD, where.c_str());
    file_status st;
    if (dir < 0 && (errno == ENOENT || errno == ENOTDIR)) {
      lost.push_back({&e, "is gone"});
    } else if (dir >= 0 && io.stat(dir, "", st) == 0 &&
               (st.dev != e.dev || st.ino != e.ino || !SameFolder(io, dir, name, e))) {
      lost.push_back({&e, "is another now"});
    } else if (dir >= 0 && (run.dry_run || Lockable(io, dir))) {
      entries.push_back({&e, dir, true, where, StateOf(io, dir, e)});
      return;
    } else {
      lost.push_back({&e, ""});
    }
    if (dir >= 0) io.close(dir);
  }

  // Nothing renamed yet: the old files stand, and what is left is leftovers. Some entry
  // renamed and none undone: forward; otherwise back. An old file that no backup kept, once
  // replaced, can only go forward.
  void Decide() {
    bool renamed = false, undone = false, lost_old = false;
    for (const open_entry& o : entries) {
      renamed = renamed || o.state == entry_state::renamed;
      undone = undone || o.state == entry_state::undone;
      lost_old = lost_old || (o.state == entry_state::renamed && o.e->backup == kNotKept);
    }
    forward = renamed && (!undone || lost_old);
    result = forward             ? recovery::put_in_place
             : renamed || undone ? recovery::put_back
                                 : recovery::none;
  }

  // Nothing is left to rename: the set stands whole as it is, new going forward, old going back.
  bool Whole() const {
    for (const open_entry& o : entries) {
      if (forward ? o.state == entry_state::pending
                  : o.state == entry_state::renamed && o.e->backup != kNotKept) {
        return false;
      }
    }
    return true;
  }

  // A set already whole whose journal cannot go (a folder read-only now): said, and left for a
  // run in a writable folder, rather than ending this one for what needs no mending.
  recovery LeftWhole() {
    if (run.notes != nullptr) {
      run.notes->push_back({InFolder(found.path, name),
                            "the data files are whole; the interrupted run's journal, "
                            "temporaries and backups go when the folder is writable (" +
                                run.why + ")"});
    }
    run.why.clear();
    return recovery::none;
  }

  // Forward: each temporary not yet renamed put over its target.
  bool Complete() {
    for (const open_entry& o : entries) {
      const journal_entry& e = *o.e;
      if (o.state != entry_state::pending) continue;
      if (run.io.rename(o.dir, e.temp.c_str(), o.dir, e.target.c_str()) != 0) {
        run.why = Failed("cannot rename", o.where + "/" + e.temp);
        return false;
      }
    }
    return true;
  }

  // Back: each old file that was replaced renamed back from its backup, and a file that had
  // no old one removed.
  bool Undo() {
    io_ops& io = run.io;
    for (const open_entry& o : entries) {
      const journal_entry& e = *o.e;
      if (o.state != entry_state::renamed || e.backup == kNotKept) continue;
      bool ok = e.backup == kNoOldFile
                    ? io.unlink(o.dir, e.target.c_str()) == 0 || errno == ENOENT
                    : io.rename(o.dir, e.backup.c_str(), o.dir, e.target.c_str()) == 0;
      if (!ok) {
        run.why = Failed("cannot put back", o.where + "/" + e.target);
        return false;
      }
    }
    return true;
  }

  bool FlushFolders() {
    for (const open_entry& o : entries) {
      if (run.io.fsync(o.dir) != 0 && errno != EINVAL && errno != EBADF) {
        run.why = Failed("cannot flush", o.where);
        return false;
      }
    }
    return true;
  }

  // The set is whole: the journal goes before the backups, as in the commit; and from the
  // folder it was found in, whatever became of the folders it names, so that later runs go on.
  bool DropJournals() {
    for (const open_entry& o : entries) {
      if (!DropJournal(run.io, o.dir, name)) {
        run.why = Failed("cannot remove", o.where + "/" + name);
        return false;
      }
    }
    if (!DropJournal(run.io, found.fd, name)) {
      run.why = Failed("cannot remove", found.path + "/" + name);
      return false;
    }
    return true;
  }

  // The temporaries and backups that the journal named.
  void RemoveLeftovers() {
    for (const open_entry& o : entries) {
      for (const std::string* leftover : {&o.e->temp, &o.e->backup}) {
        if (*leftover != kNoOldFile && *leftover != kNotKept) {
          (void)run.io.unlink(o.dir, leftover->c_str());
        }
      }
    }
  }

  void CloseFolders() {
    for (const open_entry& o : entries) {
      if (o.opened) run.io.close(o.dir);
    }
  }

  // What is said of the set where some of it could not be made whole, or it is another
  // station's; and what is told the run: another station's set is not this station's to
  // report as its own.
  recovery Said() const {
    if (run.notes != nullptr && (!gone.empty() || !lost.empty())) {
      run.notes->push_back(
          {InFolder(found.path, name), NoteOf(j, gone, entries, lost, result, run.dry_run)});
    }
    return gone.empty() ? result : recovery::none;
  }
};

// One journal's set made whole: its entries read, the way decided, the set completed or put
// back and flushed, the journals dropped, the leftovers removed. A dry run stops at the
// decision.
recovery RecoverOne(set_recovery& r) {
  bool ok = r.ReadEntries();
  if (ok) r.Decide();
  bool left_whole = false;
  if (ok && !r.run.dry_run) {
    const bool whole = r.Whole();
    ok = (r.forward ? r.Complete() : r.Undo()) && r.FlushFolders();
    if (ok && !r.DropJournals()) {
      ok = false;
      left_whole = whole;
    }
    if (ok) r.RemoveLeftovers();
  }
  r.CloseFolders();
  if (left_whole) return r.LeftWhole();
  return ok ? r.Said() : recovery::cannot;
}

}  // namespace

recovery recover(const file_lock& lock, io_ops& io, bool dry_run, std::string& why,
                 std::vector<recovery_note>* notes) {
  const recovery_run run{io, lock, dry_run, why, notes};
  file_status station;
  if (io.stat(AT_FDCWD, ".", station) != 0) return recovery::none;
  recovery result = recovery::none;
  std::vector<std::string> done;
  for (const file_lock::folder& f : lock.folders()) {
    std::vector<std::string> names;
    if (io.list(f.fd, names) != 0) continue;
    for (const std::string& n : names) {
      journal j;
      if (!IsJournal(n) || std::find(done.begin(), done.end(), n) != done.end()) continue;
      read_as got = ReadJournal(io, f.fd, n, j);
      if (got == read_as::unreadable) {
        why = Failed("cannot read", f.path + "/" + n);
        return recovery::cannot;
      }
      if (got == read_as::cut_short) {
        // Cut short before its folder's flush, so before any rename: nothing to make whole.
        if (!dry_run) (void)io.unlink(f.fd, n.c_str());
        continue;
      }
      // Another station's, whose data files share this folder: its own next run sees to it,
      // unless no run of it will ever come.
      std::string gone;
      if ((j.station_dev != station.dev || j.station_ino != station.ino) &&
          !OwnByPlace(io, lock, j, n)) {
        gone = StationGone(io, j);
        if (gone.empty()) continue;
      }
      set_recovery one(run, j, n, f, std::move(gone));
      recovery r = RecoverOne(one);
      if (r == recovery::cannot) return r;
      if (r != recovery::none) result = r;
      done.push_back(n);
    }
  }
  return result;
}

}  // namespace platform
