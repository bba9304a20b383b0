// What the next run does with an interrupted commit's leftovers, before anything else: reads
// each journal of its station and makes the set whole, forward or back.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/commit_journal.h"
#include "platform/replace.h"
#include "platform/system.h"

namespace platform {

namespace {

enum class entry_state { pending, renamed, undone };

struct open_entry {
  const journal_entry* e;
  int dir;
  entry_state state;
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

recovery RecoverOne(io_ops& io, const journal& j, const std::string& name, bool dry_run,
                    std::string& why) {
  std::vector<open_entry> entries;
  recovery result = recovery::cannot;
  auto close_all = [&] {
    for (const open_entry& o : entries) io.close(o.dir);
  };
  for (const journal_entry& e : j.entries) {
    int dir = OpenFolder(io, AT_FDCWD, e.where.c_str());
    file_status st;
    if (dir < 0 || io.stat(dir, "", st) != 0 || st.dev != e.dev || st.ino != e.ino) {
      why = dir < 0 ? Failed("cannot open", e.where) : "the folder " + e.where + " is another now";
      if (dir >= 0) io.close(dir);
      close_all();
      return recovery::cannot;
    }
    entries.push_back({&e, dir, StateOf(io, dir, e)});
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
  result = forward             ? recovery::put_in_place
           : renamed || undone ? recovery::put_back
                               : recovery::none;
  if (dry_run) {
    close_all();
    return result;
  }
  bool ok = true;
  for (const open_entry& o : entries) {
    const journal_entry& e = *o.e;
    if (forward && o.state == entry_state::pending) {
      ok = io.rename(o.dir, e.temp.c_str(), o.dir, e.target.c_str()) == 0;
      if (!ok) why = Failed("cannot rename", e.where + "/" + e.temp);
    } else if (!forward && o.state == entry_state::renamed && e.backup != kNotKept) {
      ok = e.backup == kNoOldFile
               ? io.unlink(o.dir, e.target.c_str()) == 0 || errno == ENOENT
               : io.rename(o.dir, e.backup.c_str(), o.dir, e.target.c_str()) == 0;
      if (!ok) why = Failed("cannot put back", e.where + "/" + e.target);
    }
    if (!ok) break;
  }
  for (const open_entry& o : entries) {
    if (ok && io.fsync(o.dir) != 0 && errno != EINVAL && errno != EBADF) {
      ok = false;
      why = Failed("cannot flush", o.e->where);
    }
  }
  // The set is whole: the journal goes before the backups, as in the commit.
  for (const open_entry& o : entries) {
    if (ok && !DropJournal(io, o.dir, name)) {
      ok = false;
      why = Failed("cannot remove", o.e->where + "/" + name);
    }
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
  return ok ? result : recovery::cannot;
}

}  // namespace

recovery recover(const file_lock& lock, io_ops& io, bool dry_run, std::string& why) {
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
      // Another station's, whose data files share this folder: its own next run sees to it.
      if (j.station_dev != station.dev || j.station_ino != station.ino) continue;
      recovery r = RecoverOne(io, j, n, dry_run, why);
      if (r == recovery::cannot) return r;
      if (r != recovery::none) result = r;
      done.push_back(n);
    }
  }
  return result;
}

}  // namespace platform
