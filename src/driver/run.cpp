#include "driver/run.h"

#include <exception>
#include <string>

#include "config/config.h"
#include "datafiles/datafiles.h"
#include "elements/elements.h"

namespace {

void OpenInputs(Run& run, int argc, const char* const* argv) {
  if (argc != 2) EndRun(1, "Usage: velkran4 <input file>\n");
  if (!platform::open_text(run.files.InFile, argv[1], *run.io)) {
    EndRun(1, "Cannot open input file\n");
  }
  if (!platform::open_text(run.files.cfgfile, "velkran4.cfg", *run.io)) {
    EndRun(1, "Cannot open input Configuration File <VELKRAN4.CFG>\n");
  }
  // Held until the data files are in place or discarded: two runs in one folder at once
  // would each replace some of the files, and leave a set from both.
  run.lock.take(run.files.cfgfile.fd(), *run.io);
}

}  // namespace

int Main(Run& run, int argc, const char* const* argv) {
  int status = 0;
  try {
    platform::prepare_process();
    platform::clear_screen(run.console);
    OpenInputs(run, argc, argv);
    OpenDataFiles(run);
    WriteHeaders(run);
    LoadSatTable(run);
    ConvertElements(run);
    run.files.InFile.close();
    WriteTrailers(run);
  } catch (const RunEnd& end) {
    DiscardDataFiles(run);
    platform::print(run.console, end.message);
    status = end.status;
  } catch (const std::exception& e) {
    // Out of memory, in practice: the old data files stand all the same.
    DiscardDataFiles(run);
    platform::print(run.console, std::string("velkran4: ") + e.what() + "\n");
    status = 1;
  }
  (void)std::fflush(run.console.out);
  run.lock.release();
  run.signals.release();
  return status;
}
