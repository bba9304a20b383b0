// velkran4.cfg: two header lines, then one 17-line record per satellite the station tracks.
//   1 record number (0 to 99)       7 RX1Freq   8 RX2Freq        13 TX2Freq
//   2 name, as the element file     9 RXMode   10 RXAddress      14 TXMode
//     names the satellite          11 RXDoppler                  15 TXAddress
//   3 ALon  4 ALat                 12 TX1Freq                    16 TXDoppler
//   5 AOSMode  6 TransMode                                       17 not read
#pragma once

#include "station/records.h"

// Checks the header, loads every record into sat_rec_array under its number, counts the passes
// in `total` and closes the file; warns and waits for a key when there are more than 99 entries.
void LoadSatTable(Run& run);
