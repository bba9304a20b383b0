#include "driver/select.h"

#include <exception>
#include <string>

#include "config/config.h"
#include "downloads/select.h"
#include "driver/inputs.h"

int SelectRun(Run& run, std::FILE* out, int count, const char* const* downloads) {
  run.selecting = true;
  int status = 1;
  try {
    OpenConfig(run);
    LoadSatTable(run);
    Selection selection;
    StartSelection(run, selection);
    for (int i = 0; i < count; ++i) SelectFrom(run, selection, downloads[i]);
    status = FinishSelection(run, selection, out);
  } catch (const RunEnd& end) {
    platform::print(run.console, end.message);
    status = end.status;
  } catch (const std::exception& e) {
    platform::print(run.console, std::string("velkran4: ") + e.what() + "\n");
  }
  platform::flush(run.console);
  return status;
}
