// keps.dat as a source of --select: a satellite that no download has a newer set of keeps the
// set its record was written from, written again so that the run gives back that record byte
// for byte.
#pragma once

#include <cstdint>

#include "downloads/wanted.h"
#include "station/findings.h"

// Each record of keps.dat to the configured name it is of (Wanted::in_keps), the first record
// of a name; the names of records that velkran4.cfg no longer configures into
// Selection::not_carried.
void HoldKeps(Selection& selection, const KepsInPlace& keps);

// The set that record `r` was written from, as far as a record holds one, into `set`: its lines
// with catalogue number `number`, and its epoch. What a record does not hold is written as
// nothing: B* and the second derivative 0, no international designator, classification U,
// element set number 999. False where no set gives back `r` byte for byte (a record that no run
// wrote as it stands).
bool SetOfRecord(const KepsInPlace::Record& r, std::uint32_t number, Found& set);
