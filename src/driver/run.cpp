/*
 * Reads the command line and either answers it directly, hands over to CheckRun or SelectRun, or
 * takes a normal run through its stages: open the inputs, begin the data files, load the table,
 * convert, and commit. The stages share the one Run and report failure by throwing RunEnd, which
 * Main turns into a message and a status after discarding the unfinished files. OpenInputs also
 * serves the dry run, where run.check is set and problems become findings. The folder lock it
 * takes must be held until the data files are settled.
 */
#include "driver/run.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "config/config.h"
#include "datafiles/datafiles.h"
#include "driver/check.h"
#include "driver/select.h"
#include "elements/elements.h"

#ifndef VELKRAN4_VERSION
// Stands in when the build defines none. It must be a string literal, since --version joins it to
// the program name at compile time.
#define VELKRAN4_VERSION "0.0.0"
#endif

namespace {

// The status paragraph restates what Main and CheckRun return, so a change there needs one here.
constexpr const char* kHelp =
    "Usage: velkran4 ELEMENTS\n"
    "       velkran4 --select DOWNLOAD... > ELEMENTS\n"
    "       velkran4 --check [--verbose] ELEMENTS\n"
    "       velkran4 --help | --version\n"
    "\n"
    "At a station, every day, once the download is in (3LE text, or OMM as CSV, JSON,\n"
    "XML or KVN):\n"
    "  velkran4 --select gp.csv > elements.txt && velkran4 elements.txt\n"
    "\n"
    "Converts the NORAD two-line element sets in ELEMENTS, for the satellites that\n"
    "velkran4.cfg in the current folder lists, into keps.dat, atts.dat and rxtx.dat there.\n"
    "The three are replaced together when the run succeeds; a run that fails changes none.\n"
    "Upper-case names from a DOS station (VELKRAN4.CFG, KEPS.DAT) are found as well.\n"
    "\n"
    "  --select   writes to standard output the element file for the satellites that\n"
    "             velkran4.cfg lists, from downloads in any form (\"-\" is standard\n"
    "             input); of several sets for one satellite, the newest. It says on\n"
    "             standard error what it found, and which satellites got no set\n"
    "  --check    a dry run: reads both files as a run does, writes nothing, and says\n"
    "             what the run would do and why (which records, which satellites get none);\n"
    "             with --verbose, each set's epoch on a line of its own\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "An element file whose name begins with '-' is given as ./-name.\n"
    "\n"
    "Status: 0 success; 1 a file, the command line or the configuration; 255 a malformed\n"
    "element set. With --select: 0 a configured satellite got a set, 1 none did (nothing\n"
    "is written). With --check: 0 the run would succeed, 2 it would succeed with\n"
    "warnings, 1 it would fail or leave the station without elements.\n"
    "\n"
    "See velkran4(1) and velkran4.cfg(5) (on Windows velkran4.1.html and\n"
    "velkran4.cfg.5.html), or the README, for the files' layouts and every message.\n";

// For a dry run: why a file cannot be opened, and where it was looked for.
void NoteOpenFailure(Run& run, const char* path, const char* hint) {
  // Note would drop the finding in a normal run anyway; leaving here also spares the folder
  // lookup.
  if (run.check == nullptr) return;
  // Read before any other call, since current_folder could overwrite errno.
  std::string why = std::strerror(errno);
  std::string folder = run.io->current_folder();
  Note(run, Severity::error, path, 0,
       "cannot be opened: " + why + ", in " + Escaped(folder.empty() ? "?" : folder) + hint);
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
    // With no matching name, no open was tried and errno may hold anything, so the reason is set
    // by hand for NoteOpenFailure.
    if (cfg.empty()) errno = ENOENT;
    NoteOpenFailure(run, "velkran4.cfg", ": cd to the station folder first");
    EndRun(1, "Cannot open input Configuration File <VELKRAN4.CFG>\n");
  }
  // Later findings then name the file as it is spelt in the folder.
  if (run.check) run.check->cfg = cfg;
}

// The element file is opened first, so when both inputs are missing the message is about that one.
// OpenConfig has to come before the lock, which is taken through the configuration file's
// descriptor.
void OpenInputs(Run& run, const char* elements) {
  if (!platform::open_text(run.files.InFile, elements, *run.io)) {
    NoteOpenFailure(run, elements, "");
    EndRun(1, "Cannot open input file\n");
  }
  OpenConfig(run);
  // Held until the data files are in place or discarded: two runs in one folder at once
  // would each replace some of the files, and leave a set from both. A dry run writes
  // nothing, so it waits for no other run, and only says what an interrupted one left.
  constexpr const char* kDataFileNames[] = {"keps.dat", "atts.dat", "rxtx.dat"};
  run.lock.take(run.files.cfgfile.fd(), kDataFileNames, *run.io, run.check == nullptr);
  // Before anything is made: an interrupted commit's set is made whole first.
  std::string why;
  // The third argument is true for a dry run, which learns what state the files are in and leaves
  // the repair to the next run.
  platform::recovery done = platform::recover(run.lock, *run.io, run.check != nullptr, why);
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
    // A dry run goes on even after the error above, so that later stages can add their findings.
    return;
  }
  // Ending here, before OpenDataFiles, keeps new files from being begun on top of a set that is
  // still mixed.
  if (done == platform::recovery::cannot) {
    EndRun(1,
           "velkran4: an interrupted run left the data files part-replaced, and they cannot "
           "be made whole (" +
               why + "); nothing was removed\n");
  }
  // Either repair leaves a whole set, so the run says which one it was and carries on.
  if (done == platform::recovery::put_in_place) {
    platform::print(run.console, "velkran4: an interrupted run's data files were put in place\n");
  } else if (done == platform::recovery::put_back) {
    platform::print(run.console, "velkran4: the earlier data files were put back\n");
  }
}

int Main(Run& run, int argc, const char* const* argv) {
  platform::prepare_process();
  // Options only as the first argument and in exactly this spelling: every other command
  // line means what it always has.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    platform::print(run.console, kHelp);
    platform::flush(run.console);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    platform::print(run.console, "velkran4 " VELKRAN4_VERSION "\n");
    platform::flush(run.console);
    return 0;
  }
  // The count matters: "--check" alone has argc 2 and is taken below as an element file's name,
  // and "--check --verbose" checks a file named --verbose.
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return CheckRun(run, argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--check") == 0 && std::strcmp(argv[2], "--verbose") == 0) {
    return CheckRun(run, argv[3], true);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--select") == 0) {
    // Standard output is the element file: every message goes to standard error.
    run.console.out = stderr;
    // Skips the program name and the option: for "velkran4 --select a b", argc is 4 and SelectRun
    // gets 2 names, starting at argv[2].
    return SelectRun(run, stdout, argc - 2, argv + 2);
  }

  int status = 0;
  try {
    platform::clear_screen(run.console);
    run.console.gather = !platform::is_terminal(run.console);
    // Thrown inside the try, so a wrong command line leaves by the same path as a failed stage.
    if (argc != 2) EndRun(1, "Usage: velkran4 <input file>\n");
    OpenInputs(run, argv[1]);
    OpenDataFiles(run);
    // The headers must precede the first record in each file, and ConvertElements needs the table
    // that LoadSatTable fills. WriteTrailers replaces the old files, so it stays last: a stage
    // that throws before it leaves them as they were.
    WriteHeaders(run);
    LoadSatTable(run);
    ConvertElements(run);
    run.files.InFile.close();
    WriteTrailers(run);
  } catch (const RunEnd& end) {
    // This can be reached before OpenDataFiles has run, for instance after a usage error, so
    // DiscardDataFiles must cope with nothing having been begun.
    DiscardDataFiles(run);
    std::string_view message = end.message;
    // Splits the message at from_file: with 25 bytes and from_file 10, the first 10 are printed
    // plainly and the other 15 as file bytes. The default, npos, prints the whole message here and
    // skips the second part.
    platform::print(run.console, message.substr(0, end.from_file));
    if (end.from_file < message.size()) {
      platform::print_from_file(run.console, message.substr(end.from_file));
    }
    status = end.status;
  } catch (const std::exception& e) {
    // Out of memory, in practice: the old data files stand all the same.
    DiscardDataFiles(run);
    platform::print(run.console, std::string("velkran4: ") + e.what() + "\n");
    status = 1;
  }
  platform::flush(run.console);
  // Not before this point: by now the new files are in place or discarded, so another run may
  // enter the folder.
  run.lock.release();
  run.signals.release();
  return status;
}

int MainOfCommandLine(Run& run, int argc, char** argv) {
  std::vector<std::string> args = platform::arguments(argc, argv);
  std::vector<const char*> argp;
  argp.reserve(args.size() + 1);
  // These pointers lead into the strings of args, which must stay unchanged and alive until Main
  // returns.
  for (const std::string& a : args) argp.push_back(a.c_str());
  // Ends the list with a null as argv does, but is not counted: three arguments make four
  // pointers, and Main is told 3.
  argp.push_back(nullptr);
  return Main(run, static_cast<int>(args.size()), argp.data());
}
