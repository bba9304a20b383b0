// What the next run does with an interrupted commit's leftovers, before anything else: reads
// each journal of its station and makes the set whole, forward or back; and so for another
// station's journal where that station is gone, as far as its files lie in this run's folders.
#pragma once

#include <string>
#include <vector>

#include "platform/io.h"
#include "platform/lock.h"

namespace platform {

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
