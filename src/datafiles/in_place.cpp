// What keps.dat holds now: for a dry run, so that what the run would write can be set against
// what it would replace, and for --ids, the orbits by which its satellites may be known.
#include <cstring>
#include <string>

#include "datafiles/datafiles.h"
#include "platform/dos_text.h"
#include "platform/scan.h"
#include "station/element_lines.h"
#include "station/findings.h"

void ReadKepsInPlace(Run& run, KepsInPlace& keps) {
  int spellings = 0;
  keps.file = platform::find_name(*run.io, AT_FDCWD, "keps.dat", spellings);
  platform::dos_reader in;
  if (keps.file.empty() || !platform::open_text(in, keps.file.c_str(), *run.io)) return;
  char line[100];
  // The kind line and "101", then 14 lines a record until "100"; anything else ends the reading,
  // since a file the run did not write holds no record the run would drop.
  for (int k = 0; k < 2; ++k) {
    if (in.read_line(line, sizeof line) == 0) return;
  }
  for (;;) {
    char lines[14][100];
    std::int64_t at = 0;
    for (int k = 0; k < 14; ++k) {
      if (in.read_line(lines[k], sizeof lines[k]) == 0) return;
      if (k == 0) at = in.line();
      if (k == 0 && std::strncmp(lines[0], "100\n", 4) == 0) return;
    }
    std::int32_t record = 0;
    std::int32_t year = 0;
    double day = 0;
    if (platform::scan(lines[0], "%ld", record) != 1 ||
        platform::scan(lines[4], "%ld", year) != 1 || platform::scan(lines[5], "%lf", day) != 1) {
      return;
    }
    KepsInPlace::Record held{
        record, std::string(platform::without_line_end(lines[2])), 0, at, false, 0, 0, 0, {}};
    held.epoch = EpochYearOf(year % 100) * 1000.0 + day;
    held.has_orbit = platform::scan(lines[6], "%lf", held.inclination) == 1 &&
                     platform::scan(lines[8], "%lf", held.eccentricity) == 1 &&
                     platform::scan(lines[11], "%lf", held.motion) == 1;
    for (int k = 4; k < 14; ++k) {
      held.elements += platform::without_line_end(lines[k]);
      held.elements += '\n';
    }
    keps.records.push_back(std::move(held));
  }
}
