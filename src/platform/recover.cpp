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

recovery RecoverOne(io_ops& io, const file_lock& lock, const journal& j, const std::string& name,
                    const file_lock::folder& found, const std::string& gone, bool dry_run,
                    std::string& why, std::vector<recovery_note>* notes) {
  std::vector<open_entry> entries;
  std::vector<lost_entry> lost;
  auto close_all = [&] {
    for (const open_entry& o : entries) {
      if (o.opened) io.close(o.dir);
    }
  };
  for (const journal_entry& e : j.entries) {
    if (!gone.empty()) {
      // Another station's: in this run's folders, under their locks; elsewhere by its own
      // station's name for the folder, where that folder's lock can be had at once (a dry run
      // takes none, and says what the run would do with it).
      if (const file_lock::folder* f = LockedAs(lock, e)) {
        entries.push_back({&e, f->fd, false, f->path, StateOf(io, f->fd, e)});
        continue;
      }
      // A folder already opened and locked for an entry before this one: a second lock on it
      // would wait for this run's own.
      auto same = std::find_if(entries.begin(), entries.end(), [&e](const open_entry& o) {
        return o.opened && o.e->dev == e.dev && o.e->ino == e.ino;
      });
      if (same != entries.end()) {
        entries.push_back({&e, same->dir, false, same->where, StateOf(io, same->dir, e)});
        continue;
      }
      const std::string where = OwnersName(j, e);
      int dir = OpenFolder(io, AT_FDCWD, where.c_str());
      file_status st;
      if (dir < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        lost.push_back({&e, "is gone"});
      } else if (dir >= 0 && io.stat(dir, "", st) == 0 &&
                 (st.dev != e.dev || st.ino != e.ino || !SameFolder(io, dir, name, e))) {
        lost.push_back({&e, "is another now"});
      } else if (dir >= 0 && (dry_run || Lockable(io, dir))) {
        entries.push_back({&e, dir, true, where, StateOf(io, dir, e)});
        continue;
      } else {
        lost.push_back({&e, ""});
      }
      if (dir >= 0) io.close(dir);
      continue;
    }
    int dir = OpenFolder(io, AT_FDCWD, e.where.c_str());
    // A folder removed, or removed and made again, took the entry's files with it: the rest of
    // the set is made whole without them, rather than no run ever going on.
    if (dir < 0 && (errno == ENOENT || errno == ENOTDIR)) {
      lost.push_back({&e, "is gone"});
      continue;
    }
    file_status st;
    if (dir < 0 || io.stat(dir, "", st) != 0) {
      why = Failed("cannot open", e.where);
      if (dir >= 0) io.close(dir);
      close_all();
      return recovery::cannot;
    }
    if (st.dev != e.dev || st.ino != e.ino || !SameFolder(io, dir, name, e)) {
      io.close(dir);
      lost.push_back({&e, "is another now"});
      continue;
    }
    entries.push_back({&e, dir, true, e.where, StateOf(io, dir, e)});
  }
  bool renamed = false, undone = false;
  for (const open_entry& o : entries) {
    renamed = renamed || o.state == entry_state::renamed;
    undone = undone || o.state == entry_state::undone;
  }
  // Nothing renamed yet: the old files stand, and what is left is leftovers. An old file that
  // no backup kept, once replaced, can only go forward.
  bool lost_old = false;
  for (const open_entry& o : entries) {
    lost_old = lost_old || (o.state == entry_state::renamed && o.e->backup == kNotKept);
  }
  const bool forward = renamed && (!undone || lost_old);
  const recovery result = forward             ? recovery::put_in_place
                          : renamed || undone ? recovery::put_back
                                              : recovery::none;
  auto said = [&] {
    if (notes != nullptr && (!gone.empty() || !lost.empty())) {
      notes->push_back(
          {InFolder(found.path, name), NoteOf(j, gone, entries, lost, result, dry_run)});
    }
    // Another station's set is not this station's to report as its own.
    return gone.empty() ? result : recovery::none;
  };
  if (dry_run) {
    close_all();
    return said();
  }
  bool ok = true;
  for (const open_entry& o : entries) {
    const journal_entry& e = *o.e;
    if (forward && o.state == entry_state::pending) {
      ok = io.rename(o.dir, e.temp.c_str(), o.dir, e.target.c_str()) == 0;
      if (!ok) why = Failed("cannot rename", o.where + "/" + e.temp);
    } else if (!forward && o.state == entry_state::renamed && e.backup != kNotKept) {
      ok = e.backup == kNoOldFile
               ? io.unlink(o.dir, e.target.c_str()) == 0 || errno == ENOENT
               : io.rename(o.dir, e.backup.c_str(), o.dir, e.target.c_str()) == 0;
      if (!ok) why = Failed("cannot put back", o.where + "/" + e.target);
    }
    if (!ok) break;
  }
  for (const open_entry& o : entries) {
    if (ok && io.fsync(o.dir) != 0 && errno != EINVAL && errno != EBADF) {
      ok = false;
      why = Failed("cannot flush", o.where);
    }
  }
  // The set is whole: the journal goes before the backups, as in the commit; and from the
  // folder it was found in, whatever became of the folders it names, so that later runs go on.
  for (const open_entry& o : entries) {
    if (ok && !DropJournal(io, o.dir, name)) {
      ok = false;
      why = Failed("cannot remove", o.where + "/" + name);
    }
  }
  if (ok && !DropJournal(io, found.fd, name)) {
    ok = false;
    why = Failed("cannot remove", found.path + "/" + name);
  }
  for (const open_entry& o : entries) {
    if (!ok) break;
    for (const std::string* leftover : {&o.e->temp, &o.e->backup}) {
      if (*leftover != kNoOldFile && *leftover != kNotKept) {
        (void)io.unlink(o.dir, leftover->c_str());
      }
    }
  }
  close_all();
  return ok ? said() : recovery::cannot;
}

}  // namespace

recovery recover(const file_lock& lock, io_ops& io, bool dry_run, std::string& why,
                 std::vector<recovery_note>* notes) {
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
      if (j.station_dev != station.dev || j.station_ino != station.ino) {
        gone = StationGone(io, j);
        if (gone.empty()) continue;
      }
      recovery r = RecoverOne(io, lock, j, n, f, gone, dry_run, why, notes);
      if (r == recovery::cannot) return r;
      if (r != recovery::none) result = r;
      done.push_back(n);
    }
  }
  return result;
}

}  // namespace platform
