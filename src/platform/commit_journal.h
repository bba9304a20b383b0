// What the commit and the next run's recovery share: the journal that names a set while it is
// put in place, and how a folder is opened to work in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io.h"

namespace platform {

// "velkran4.PPPPPPP.jnl" in each folder of a set while it is put in place: fields ended by NUL
// bytes, which no name holds, and an end mark, so that a journal cut short by a power cut
// (before its folder's flush, and so before any rename) is known for one and ignored.
inline constexpr std::string_view kNoOldFile = "-";  // a backup field: the target was new
inline constexpr std::string_view kNotKept = "!";    // a backup field: an old file, but no backup

struct journal_entry {
  std::uint64_t dev = 0, ino = 0;  // the folder, to know it again by its path
  std::string where, target, temp, backup;
};
struct journal {
  std::uint64_t station_dev = 0, station_ino = 0;
  // The station folder's full name, so that a run of another station sharing a folder can tell
  // whether that station is still there; empty in journals of earlier versions, and where the
  // name could not be had.
  std::string station_path;
  std::vector<journal_entry> entries;
};

std::string JournalName();  // this process's
bool IsJournal(std::string_view name);
std::string JournalText(const journal& j);

enum class read_as { whole, cut_short, unreadable };
read_as ReadJournal(io_ops& io, int dir, const std::string& name, journal& j);
// Written once every folder of the set is flushed, so that what it names is on disk before it
// is; then flushed, and its folder flushed, before the first rename: a rename on disk without
// its journal could not be told from a killed run's leftovers.
bool WriteJournal(io_ops& io, int dir, const std::string& name, const std::string& text);
bool DropJournal(io_ops& io, int dir, const std::string& name);
// The temporaries and backups that the journals in folder `dir` name: they are a set that its
// station's next run makes whole, not a killed run's leftovers.
std::vector<std::string> NamedByJournals(io_ops& io, int dir,
                                         const std::vector<std::string>& names);

// A folder to work in by descriptor; one that may be searched but not listed still serves,
// with no flush of its own and no stale names looked for.
int OpenFolder(io_ops& io, int at, const char* path);

}  // namespace platform
