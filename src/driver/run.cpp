/*
 * Converts the element file in a fixed order: inputs and lock, then headers, records and trailers.
 * A step ends the run early by throwing, and both handlers discard the new data files before they
 * print the reason. Flushing and releasing the lock come after success and handled failure alike.
 */
#include "driver/run.h"

#include <exception>
#include <string>
#include <string_view>

#include "config/config.h"
#include "datafiles/datafiles.h"
#include "driver/inputs.h"
#include "elements/elements.h"

int ConvertRun(Run& run, int argc, const char* const* argv) {
  int status = 0;
  try {
    platform::clear_screen(run.console);
    run.console.gather = !platform::is_terminal(run.console);
    if (argc != 2) EndRun(1, "Usage: velkran4 <input file>\n");
    OpenInputs(run, argv[1]);
    OpenDataFiles(run);
    WriteHeaders(run);
    LoadSatTable(run);
    ConvertElements(run);
    run.files.InFile.close();
    WriteTrailers(run);
  } catch (const RunEnd& end) {
    DiscardDataFiles(run);
    std::string_view message = end.message;
    // from_file splits the message: text before that offset is printed as it is, the rest through
    // print_from_file.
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
  run.lock.release();
  run.signals.release();
  return status;
}
