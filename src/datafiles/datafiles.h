// The three files the tracking program loads. Each is its kind line, "101", one record per
// matched satellite and "100", one value a line, every line ending in CR LF:
//   keps.dat  kind 2, 14 lines a record: the orbital elements
//   atts.dat  kind 3,  4 lines a record: the attitude values
//   rxtx.dat  kind 4, 14 lines a record: the receiver and transmitter settings
#pragma once

#include "driver/records.h"

// Creates the three files under temporary names; ends the run at the first that cannot be made.
void OpenDataFiles(Run& run);
// For a dry run: ends it where OpenDataFiles would end the run, and makes nothing.
void CheckDataFiles(Run& run);
void WriteHeaders(Run& run);
// One record to each file, from the working fields.
void OutputData(Run& run);
// Closes each file with "100", puts all three in place of the old ones and reports them.
void WriteTrailers(Run& run);
// Removes whatever a failed run had begun to write; the old files stay as they were.
void DiscardDataFiles(Run& run);
