// The commit of a set of replacement files: all of them put in place, or none. A journal in
// each folder names the set while it is put in place, so that the next run, under the lock of
// every folder involved, completes or undoes what an interrupted commit left (recover.h).
#pragma once

#include <span>
#include <string>

#include "platform/replace.h"

namespace platform {

// Puts every file of `files`, each closed, in place of its target, and flushes their folders:
// all of them, or, if one cannot be put in place, none (those already renamed are put back).
// Returns the index of the file that failed, or -1. Where the renames already made cannot all
// be undone, the journal, the temporaries and the backups stay for the next run, which makes
// the set whole, and `unfinished` is set. `said`, where given, gets which file a step failed on
// and why (empty where none did), even where the set went in place and only its leftovers
// could not be removed.
int commit(std::span<replacement_file* const> files, bool* unfinished = nullptr,
           std::string* said = nullptr);

}  // namespace platform
