/*
 * Fills a run's station values from one table entry; `index` must be 0 to 99.
 */
#include "station/records.h"

void SelectEntry(Run& run, int index) {
  const sat_rec& e = run.sat_rec_array[index];
  WorkingFields& w = run.work;
  // The sign is kept: -1 becomes 4294967295, which is -1 again as signed.
  w.VelkranNum = static_cast<std::uint32_t>(static_cast<std::int32_t>(e.rec_num));
  w.ALon = e.ALon;
  w.ALat = e.ALat;
  w.AOSMode = e.AOSMode;
  w.TransMode = e.TransMode;
  w.RX1Freq = e.RX1Freq;
  w.RX2Freq = e.RX2Freq;
  // Widened from 16 bits without a sign: 65535 stays 65535.
  w.RXMode = e.RXMode;
  w.RXAddress = e.RXAddress;
  w.RXDoppler = e.RXDoppler;
  w.TX1Freq = e.TX1Freq;
  w.TX2Freq = e.TX2Freq;
  w.TXMode = e.TXMode;
  w.TXAddress = e.TXAddress;
  w.TXDoppler = e.TXDoppler;
}
