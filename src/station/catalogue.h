// Catalogue numbers as the station's files and the downloads write them: decimal, or in the
// Alpha-5 form that line 1 of an element set took when five digits ran out (a capital letter
// other than I and O, then four digits: A0000 is 100000, Z9999 is 339999), and velkran4.ids,
// which ties catalogue numbers to the names that velkran4.cfg configures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The letters of Alpha-5 in order, A standing for 10 and Z for 33; I and O are left out so that
// they are not taken for 1 and 0.
inline constexpr std::string_view kAlpha5Letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";

// What the Alpha-5 letter `c` stands for, 10 to 33; -1 where `c` is no such letter.
constexpr int Alpha5Value(char c) {
  const std::size_t at = kAlpha5Letters.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 10;
}

// The Alpha-5 letter that stands for `value`, 10 to 33 (a catalogue number's ten-thousands);
// '\0' for any other value.
constexpr char Alpha5Letter(std::uint32_t value) {
  return value >= 10 && value <= 33 ? kAlpha5Letters[value - 10] : '\0';
}

// The number that `text` spells: decimal digits, or Alpha-5. False for anything else, blanks
// included, and for a decimal number above 999999999.
bool CatalogueNumberOf(std::string_view text, std::uint32_t& number);

// One entry of velkran4.ids: a catalogue number and the name velkran4.cfg gives it.
struct CatalogueId {
  std::uint32_t number;
  std::string name;
  std::int64_t line;  // in velkran4.ids, from 1
};
