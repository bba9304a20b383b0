/*
 * Picks the command from the arguments and returns its exit status. MainOfCommandLine first turns
 * the system's arguments into strings it owns, then Main tests them by count, position and exact
 * spelling. Whatever matches no option goes to ConvertRun, which takes it for a conversion. For
 * --select and --ids the console is moved to standard error first, because their result goes to
 * standard output.
 */
#include "driver/command.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/run.h"
#include "driver/select.h"

#ifndef VELKRAN4_VERSION
// Must be a string literal: --version joins it to its neighbours at compile time.
#define VELKRAN4_VERSION "0.0.0"
#endif

namespace {

// States the exit statuses of each command, so a change to what a command returns has to be made
// here too.
constexpr const char* kHelp =
    "Usage: velkran4 ELEMENTS\n"
    "       velkran4 --select DOWNLOAD... > ELEMENTS\n"
    "       velkran4 --ids DOWNLOAD... >> velkran4.ids\n"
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
    "             input); of several sets for one satellite, the one in force now. One\n"
    "             that no download has a newer set of keeps keps.dat's. It says on\n"
    "             standard error what it found, and which satellites got no set. A\n"
    "             download's name matches by a catalogue number in velkran4.ids, else\n"
    "             exactly, else by a part (\"AO-7\" of \"OSCAR 7 (AO-7)\" for AO-07)\n"
    "  --ids      proposes lines of velkran4.ids, catalogue numbers for the names that\n"
    "             it does not settle, from the downloads' names and keps.dat's orbits\n"
    "  --check    a dry run: reads both files as a run does, writes nothing, and says\n"
    "             what the run would do and why (which records, which satellites get none);\n"
    "             with --verbose, each set's epoch on a line of its own\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "An element file whose name begins with '-' is given as ./-name.\n"
    "\n"
    "Status: 0 success; 1 a file, the command line or the configuration; 255 a malformed\n"
    "element set. With --select: 0 a download held a set of a configured satellite, 1\n"
    "none did (nothing is written); with --ids: 0 an entry was proposed, 1 none was. With\n"
    "--check: 0 the run would succeed, 2 it would succeed with warnings, 1 it would fail\n"
    "or leave the station without elements.\n"
    "\n"
    "See velkran4(1) and velkran4.cfg(5) (on Windows velkran4.1.html and\n"
    "velkran4.cfg.5.html), or the README, for the files' layouts and every message.\n";
}  // namespace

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
  // With "--check" alone argc is 2, so it falls through to ConvertRun and is opened as an element
  // file of that name.
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return CheckRun(run, argv[2]);
  // Needs all four arguments: "--check --verbose" without a file has already matched above, with
  // "--verbose" as the element file.
  if (argc == 4 && std::strcmp(argv[1], "--check") == 0 && std::strcmp(argv[2], "--verbose") == 0) {
    return CheckRun(run, argv[3], true);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--select") == 0) {
    // Standard output is the element file: every message goes to standard error.
    run.console.out = stderr;
    // Skips the program name and the option: "velkran4 --select a.csv b.csv" has argc 4 and passes
    // on 2 downloads.
    return SelectRun(run, stdout, argc - 2, argv + 2);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--ids") == 0) {
    // As for --select: a message on standard output would end up among the lines added to
    // velkran4.ids.
    run.console.out = stderr;
    return IdsRun(run, stdout, argc - 2, argv + 2);
  }
  // Also takes a bare "velkran4" or too many arguments, which ConvertRun answers with its usage
  // line.
  return ConvertRun(run, argc, argv);
}

int MainOfCommandLine(Run& run, int argc, char** argv) {
  std::vector<std::string> args = platform::arguments(argc, argv);
  std::vector<const char*> argp;
  argp.reserve(args.size() + 1);
  // These pointers lead into the strings of args, so args must stay alive and unchanged until Main
  // returns.
  for (const std::string& a : args) argp.push_back(a.c_str());
  // Ends the array as argv[argc] does for main; the count passed below leaves it out.
  argp.push_back(nullptr);
  return Main(run, static_cast<int>(args.size()), argp.data());
}
