// The three files the tracking program loads. Each is its kind line, "101", one record per
// matched satellite and "100", one value a line, every line ending in CR LF:
//   keps.dat  kind 2, 14 lines a record: the orbital elements
//   atts.dat  kind 3,  4 lines a record: the attitude values
//   rxtx.dat  kind 4, 14 lines a record: the receiver and transmitter settings
#pragma once

#include <cstdint>
#include <string>

#include "station/findings.h"

// Creates the three files under temporary names; ends the run at the first that cannot be made.
void OpenDataFiles(Run& run);
// For a dry run: ends it where OpenDataFiles would end the run, and makes nothing.
void CheckDataFiles(Run& run);
// The records that keps.dat holds now, into `keps` (a dry run's, or --ids').
void ReadKepsInPlace(Run& run, KepsInPlace& keps);
void WriteHeaders(Run& run);
// The lines of a record that come from its table entry alone, formatted at its first record.
struct EntryLines {
  std::string keps;  // the first four lines
  std::string atts;
  std::string rxtx;
};

// What decoded the set's reals where its lines were read by columns. Each real is then the
// double nearest to its digits over a power of ten, and such a real's text is its digits: the
// day, the angles and a mean motion of eight decimals are written from their columns in the
// line, which the decoder found to hold blanks or zeros, digits, a point and digits.
struct LineDigits {
  const char* day;             // EpochDay's columns, "DDD.DDDDDDDD"
  const char* angles[4];       // Inclination, RAAN, ArgPerigee, MeanAnomaly, "AAA.AAAA"
  std::uint32_t eccentricity;  // Eccentricity's seven digits after the point
  const char* motion;          // MeanMotion's columns, "MM.MMMMMMMM", if it has 8 decimals
  std::uint32_t decay;         // DecayRate's magnitude, eight decimals
  bool decay_negative;
};

// One record to each file, from the working fields; `entry`, where given, keeps the lines of
// the selected entry from one of its records to the next; `digits`, where given, are those of
// the working fields' reals, which are then written from them.
void OutputData(Run& run, EntryLines* entry = nullptr, const LineDigits* digits = nullptr);
// Lines 5 to 14 of the keps.dat record that OutputData writes from these fields and digits,
// each ended with CR LF.
std::string KepsElementLines(const WorkingFields& w, const LineDigits* digits = nullptr);
// Closes each file with "100", puts all three in place of the old ones and reports them.
void WriteTrailers(Run& run);
// Removes whatever a failed run had begun to write; the old files stay as they were.
void DiscardDataFiles(Run& run);
