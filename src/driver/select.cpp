#include "driver/select.h"

#include <cstdio>
#include <exception>
#include <string>

#include "config/config.h"
#include "config/ids.h"
#include "datafiles/datafiles.h"
#include "downloads/carried.h"
#include "downloads/propose_ids.h"
#include "downloads/report.h"
#include "downloads/select.h"
#include "downloads/wanted.h"
#include "driver/inputs.h"

namespace {

// What --select and --ids both do about their work: velkran4.cfg and velkran4.ids read as a run
// reads them, and how the work ends said on the console. `work` returns the status.
template <typename Work>
int Selecting(Run& run, Work work) {
  run.selecting = true;
  int status = 1;
  try {
    OpenConfig(run);
    LoadSatTable(run);
    status = work();
  } catch (const RunEnd& end) {
    platform::print(run.console, end.message);
    status = end.status;
  } catch (const std::exception& e) {
    platform::print(run.console, std::string("velkran4: ") + e.what() + "\n");
  }
  platform::flush(run.console);
  return status;
}

void LoadIdsOrEnd(Run& run) {
  if (!LoadIds(run)) EndRun(1, "velkran4: velkran4.ids must be mended first: nothing is written\n");
}

// What standard output is to velkran4.ids.
enum class OutToIds {
  other,      // another file, or velkran4.ids opened to add
  emptied,    // velkran4.ids, opened by ">"
  not_known,  // an empty velkran4.ids, where the system cannot tell ">" from ">>"
};

// The shell empties the file that "> velkran4.ids" names before the program starts, and
// ">>" opens it to add at its end (or makes it). Where the system cannot tell the two apart,
// an empty velkran4.ids may be either: nothing is lost by refusing it, with how to begin one.
OutToIds OutIsEmptiedIds(Run& run, std::FILE* out) {
  int spellings = 0;
  std::string name = platform::find_name(*run.io, AT_FDCWD, "velkran4.ids", spellings);
  platform::file_status to{};
  platform::file_status ids{};
  if (name.empty() || run.io->stat(fileno(out), "", to) != 0 ||
      run.io->stat(AT_FDCWD, name.c_str(), ids) != 0 || to.dev != ids.dev || to.ino != ids.ino) {
    return OutToIds::other;
  }
  const int appends = run.io->appends(fileno(out));
  if (appends == 0) return OutToIds::emptied;
  return appends < 0 && ids.size == 0 ? OutToIds::not_known : OutToIds::other;
}

}  // namespace

int SelectRun(Run& run, std::FILE* out, int count, const char* const* downloads) {
  return Selecting(run, [&] {
    LoadIdsOrEnd(run);
    Selection selection;
    IndexConfiguredNames(run, selection);
    // What keps.dat holds now: a satellite that no download has a newer set of keeps its own.
    KepsInPlace keps;
    ReadKepsInPlace(run, keps);
    HoldKeps(selection, keps);
    for (int i = 0; i < count; ++i) SelectFrom(run, selection, downloads[i]);
    return FinishSelection(run, selection, out);
  });
}

int IdsRun(Run& run, std::FILE* out, int count, const char* const* downloads) {
  return Selecting(run, [&] {
    const OutToIds to_ids = OutIsEmptiedIds(run, out);
    if (to_ids == OutToIds::not_known) {
      EndRun(1,
             "velkran4: standard output is velkran4.ids, which is empty: on this system \">>\" "
             "that makes it cannot be told from \">\" that emptied it, and nothing is written; "
             "begin a new one in an editor with a comment line (# catalogue numbers), then add "
             "to it: velkran4 --ids DOWNLOAD... >> velkran4.ids\n");
    }
    if (to_ids == OutToIds::emptied) {
      EndRun(1,
             "velkran4: standard output is velkran4.ids, emptied by the shell for \">\" before "
             "velkran4 started: what it held is lost (put it back from a copy); \">>\" adds to "
             "it: velkran4 --ids DOWNLOAD... >> velkran4.ids\n");
    }
    LoadIdsOrEnd(run);
    Selection selection;
    IndexConfiguredNames(run, selection, true);
    // keps.dat's records, whose orbits may tell which object of a download each name is.
    KepsInPlace keps;
    ReadKepsInPlace(run, keps);
    for (const KepsInPlace::Record& r : keps.records) {
      if (r.has_orbit) GiveOrbit(selection, r.name, Orbit{r.inclination, r.eccentricity, r.motion});
    }
    for (int i = 0; i < count; ++i) SelectFrom(run, selection, downloads[i]);
    return ProposeIds(run, selection, out);
  });
}
