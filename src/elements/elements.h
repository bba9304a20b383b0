// The element file: NORAD two-line element sets, each behind a line that names the satellite
// exactly as velkran4.cfg does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scan.h"
#include "station/records.h"

// Reads the element file set by set, and writes one record to each data file for every table
// entry of the set's name, showing a progress line for each.
void ConvertElements(Run& run);

// The entries of each name (with its line end) that the search from index 1 to total - 1
// finds, in index order. Built once per run, it spares every set a walk along the table.
// FNV-1a: a name is a few bytes, for which the library's hash does more than it need.
struct NameHash {
  std::size_t operator()(std::string_view name) const {
    std::uint64_t h = 14695981039346656037u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return static_cast<std::size_t>(h);
  }
};
using NameIndex = std::unordered_map<std::string_view, std::vector<int>, NameHash>;
NameIndex IndexNames(const Run& run);

// A catalogue number as line 1 holds it: five digits, or since the five-digit numbers ran out
// a capital letter (no I, no O) and four digits, A0000 being 100000.
struct CatalogueNumber {
  std::uint32_t& value;
};
bool convert(platform::cursor& c, const platform::conversion& conv, CatalogueNumber target);

// Line 1 must convert as far as DecayRate and line 2 as far as EpochRev for a record to show
// this set's elements only; what follows DecayRate on line 1 is written nowhere.
inline constexpr int kLine1Needed = 4;
inline constexpr int kLine2Needed = 7;

// Decodes the two element lines into the working fields; each returns how many of its values
// converted, the pattern stopping at the first that does not.
int DecodeLine1(const char* line1, WorkingFields& w);
int DecodeLine2(const char* line2, WorkingFields& w);

// Lines 5 to 14 of the keps.dat record that a run writes for a set of these two lines (without
// their line ends), each ended with CR LF; empty where the run would write none.
std::string KepsElementsOf(std::string_view line1, std::string_view line2);
