// Catalogue numbers as the station's files and the downloads write them: decimal, or in the
// Alpha-5 form that line 1 of an element set took when five digits ran out (a capital letter
// other than I and O, then four digits: A0000 is 100000, Z9999 is 339999), and velkran4.ids,
// which ties catalogue numbers to the names that velkran4.cfg configures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number that `text` spells: decimal digits, or Alpha-5. False for anything else, blanks
// included, and for a decimal number above 999999999.
bool CatalogueNumberOf(std::string_view text, std::uint32_t& number);

// One entry of velkran4.ids: a catalogue number and the name velkran4.cfg gives it.
struct CatalogueId {
  std::uint32_t number;
  std::string name;
  std::int64_t line;  // in velkran4.ids, from 1
};
