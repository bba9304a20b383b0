// velkran4 --ids: the entries of velkran4.ids that would settle the configured names that
// velkran4.ids does not, by a name, a part of one or keps.dat's orbit found in the downloads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "downloads/wanted.h"

// keps.dat's record of `name` has this orbit, by which an object may be known.
void GiveOrbit(Selection& selection, std::string_view name, const Orbit& orbit);
// An object of a download, by its orbit, for each name whose record in keps.dat has that orbit.
void FindByOrbit(Selection& selection, const Orbit& orbit, std::uint32_t number,
                 std::string_view name, const std::string& path);

// Writes to `out` an entry of velkran4.ids for each name the selection settles, with a comment
// that says why, and a comment line for each it cannot; says how many on the console. Returns
// 0 when it wrote an entry, 1 when it wrote none.
int ProposeIds(Run& run, const Selection& selection, std::FILE* out);
