// The element file: NORAD two-line element sets, each behind a line that names the satellite
// exactly as velkran4.cfg does.
#pragma once

#include "driver/records.h"
#include "platform/scan.h"

// Reads the element file set by set, and writes one record to each data file for every table
// entry of the set's name, showing a progress line for each.
void ConvertElements(Run& run);

// A catalogue number as line 1 holds it: five digits, or since the five-digit numbers ran out
// a capital letter (no I, no O) and four digits, A0000 being 100000.
struct CatalogueNumber {
  std::uint32_t& value;
};
bool convert(platform::cursor& c, const platform::conversion& conv, CatalogueNumber target);

// Decodes the two element lines into the working fields; each returns how many of its values
// converted, the pattern stopping at the first that does not.
int DecodeLine1(const char* line1, WorkingFields& w);
int DecodeLine2(const char* line2, WorkingFields& w);
