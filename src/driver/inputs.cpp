#include "driver/inputs.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_text.h"
#include "platform/recover.h"
#include "station/findings.h"

namespace {

constexpr const char* kCdFirst = ": cd to the station folder first";

// Why a file cannot be opened, and where it was looked for.
std::string OpenFailure(Run& run, const char* hint) {
  std::string why = std::strerror(errno);
  std::string folder = run.io->current_folder();
  return "cannot be opened: " + why + ", in " + EscapedPath(folder.empty() ? "?" : folder) + hint;
}

void NoteOpenFailure(Run& run, const char* path, const char* hint) {
  if (run.check != nullptr) Note(run, Severity::error, path, 0, OpenFailure(run, hint));
}

// A byte-order mark at the start of `in`, which a Windows editor may have written: a UTF-8 one
// is passed over in every run, and a dry run notes it; a file in UTF-16 or UTF-32 keeps the run's
// own message, and a dry run names the encoding.
void TakeMark(Run& run, platform::dos_reader& in, const std::string& file) {
  const platform::byte_order_mark mark = in.take_mark();
  if (mark == platform::byte_order_mark::none) return;
  std::string name = platform::mark_name(mark);
  if (mark == platform::byte_order_mark::utf8) {
    Note(run, Severity::note, file, 1, name + ": the mark is no part of the first line");
  } else {
    Note(run, Severity::error, file, 0,
         name + ": no line of it can be read; save it as ANSI or UTF-8");
  }
}

}  // namespace

void OpenConfig(Run& run) {
  // A station folder copied from DOS spells it VELKRAN4.CFG; the exact name wins.
  int spellings = 0;
  std::string cfg = platform::find_name(*run.io, AT_FDCWD, "velkran4.cfg", spellings);
  if (run.check && spellings > 1) {
    Note(run, Severity::warning, cfg, 0,
         std::to_string(spellings) + " files are named velkran4.cfg without regard to case: " +
             "this one, the first in byte order, is read");
  }
  if (cfg.empty() || !platform::open_text(run.files.cfgfile, cfg.c_str(), *run.io)) {
    if (cfg.empty()) errno = ENOENT;
    NoteOpenFailure(run, "velkran4.cfg", kCdFirst);
    // --select says it as a dry run does: the run's own message leaves a newcomer where it was.
    if (run.selecting) EndRun(1, "velkran4.cfg: error: " + OpenFailure(run, kCdFirst) + "\n");
    EndRun(1, "Cannot open input Configuration File <VELKRAN4.CFG>\n");
  }
  TakeMark(run, run.files.cfgfile, cfg);
  run.cfg_file = cfg;
  if (run.check) run.check->cfg = cfg;
}

void OpenInputs(Run& run, const char* elements) {
  if (!platform::open_text(run.files.InFile, elements, *run.io)) {
    NoteOpenFailure(run, elements, "");
    EndRun(1, "Cannot open input file\n");
  }
  TakeMark(run, run.files.InFile, elements);
  OpenConfig(run);
  // Held until the data files are in place or discarded: two runs in one folder at once
  // would each replace some of the files, and leave a set from both. A dry run writes
  // nothing, so it waits for no other run, and only says what an interrupted one left.
  constexpr const char* kDataFileNames[] = {"keps.dat", "atts.dat", "rxtx.dat"};
  run.lock.take(run.files.cfgfile.fd(), kDataFileNames, *run.io, run.check == nullptr);
  // Before anything is made: an interrupted commit's set is made whole first.
  std::string why;
  std::vector<platform::recovery_note> lost;
  platform::recovery done = platform::recover(run.lock, *run.io, run.check != nullptr, why, &lost);
  for (const platform::recovery_note& n : lost) {
    if (run.check) {
      Note(run, Severity::warning, n.file, 0, n.text);
    } else {
      platform::print(run.console, "velkran4: " + n.file + ": " + n.text + "\n");
    }
  }
  if (run.check) {
    if (done == platform::recovery::put_in_place || done == platform::recovery::put_back) {
      Note(run, Severity::warning, "keps.dat", 0,
           done == platform::recovery::put_in_place
               ? "an interrupted run left the data files part-replaced: the next run puts its "
                 "new ones in place"
               : "an interrupted run left the data files part-replaced: the next run puts the "
                 "earlier ones back");
    } else if (done == platform::recovery::cannot) {
      Note(run, Severity::error, "keps.dat", 0,
           "an interrupted run left the data files part-replaced, and they cannot be made "
           "whole: " +
               why);
    }
    return;
  }
  if (done == platform::recovery::cannot) {
    EndRun(1,
           "velkran4: an interrupted run left the data files part-replaced, and they cannot "
           "be made whole (" +
               why + "); nothing was removed\n");
  }
  if (done == platform::recovery::put_in_place) {
    platform::print(run.console, "velkran4: an interrupted run's data files were put in place\n");
  } else if (done == platform::recovery::put_back) {
    platform::print(run.console, "velkran4: the earlier data files were put back\n");
  }
}
