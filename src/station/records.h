// What the stages of a run share: the satellite table loaded from velkran4.cfg, the working
// fields that a data file record is written from, the five streams, and the one way to end a
// run early. `main` owns one Run for the whole run and hands it to each stage in turn.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/io.h"
#include "platform/lock.h"
#include "platform/process.h"
#include "platform/replace.h"
#include "station/catalogue.h"

// One configured satellite. The 32-bit integers are unsigned, read and written as signed
// decimal, so every value from -2147483648 to 2147483647 passes through unchanged.
struct sat_rec {
  std::int16_t rec_num;
  // The name token with its line end, as an element file's name line holds it. Room for a
  // token of 13 characters, the most a configuration line can give, so none is ever cut.
  char rec_name[15];
  std::uint32_t ALon;
  std::uint32_t ALat;
  std::uint32_t AOSMode;
  std::uint32_t TransMode;
  double RX1Freq;
  double RX2Freq;
  std::uint16_t RXMode;
  std::uint16_t RXAddress;
  std::uint16_t RXDoppler;
  double TX1Freq;
  double TX2Freq;
  std::uint32_t TXMode;
  std::uint32_t TXAddress;
  std::uint32_t TXDoppler;
};

inline constexpr int kTableSize = 100;

// The values one data file record is written from: the station values of the selected entry
// (and, while the table loads, of the record being read), and the decoded element set.
struct WorkingFields {
  std::uint32_t ALon, ALat, AOSMode, TransMode;
  double RX1Freq, RX2Freq;
  std::uint32_t RXMode, RXAddress, RXDoppler;  // 32-bit here, 16-bit in the table
  double TX1Freq, TX2Freq;
  std::uint32_t TXMode, TXAddress, TXDoppler;
  std::uint32_t VelkranNum;

  char SatName[13];  // the name line as read, at most 12 characters with its line end
  std::uint32_t SatNum, EpochYear, ElementSet, EpochRev;
  double EpochDay, DecayRate, Inclination, RAAN, Eccentricity, ArgPerigee, MeanAnomaly, MeanMotion;
};

struct Streams {
  platform::dos_reader InFile;          // the element file named on the command line
  platform::dos_reader cfgfile;         // velkran4.cfg
  platform::replacement_file OutFile1;  // keps.dat
  platform::replacement_file OutFile2;  // atts.dat
  platform::replacement_file OutFile3;  // rxtx.dat
};

struct Check;  // station/findings.h

struct Run {
  platform::io_ops* io = &platform::system_io();
  Check* check = nullptr;  // a dry run: findings instead of data files
  bool selecting = false;  // --select: velkran4.cfg read for its names, and never a pause
  platform::console console;
  platform::signal_hold signals;  // from the commit on: the run then finishes whatever comes
  platform::file_lock lock;       // on the station folder: one run at a time there
  Streams files;
  sat_rec sat_rec_array[kTableSize]{};
  std::int16_t total = 0;  // passes of the configuration loader, then the search bound
  WorkingFields work{};
  std::string cfg_file = "velkran4.cfg";  // as found
  std::string ids_file;                   // velkran4.ids as found; empty where the station has none
  std::vector<CatalogueId> ids;           // its entries, in its order
};

// Copies entry `index` into the working fields; the element values are left alone.
void SelectEntry(Run& run, int index);

// Ends the run: `main` prints the message, leaves the old data files as they were and exits
// with the status. Stages never exit themselves.
// `message` holds bytes of a file from `from_file` on (a name line, say), which the console
// shows with care on a terminal.
struct RunEnd {
  int status;
  std::string message;
  std::size_t from_file = std::string::npos;
};
[[noreturn]] inline void EndRun(int status, std::string message,
                                std::size_t from_file = std::string::npos) {
  throw RunEnd{status, std::move(message), from_file};
}
