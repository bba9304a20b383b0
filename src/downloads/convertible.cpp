// Whether a set converts with the run's own decoder, and why not: its lines' length, bytes and
// check digits, one catalogue number in both, and every field the run decodes a number.
#include "downloads/convertible.h"

#include "elements/elements.h"
#include "station/element_lines.h"

namespace {

// The decoder's count of filled fields is the index here, so the names must stand in the order it
// fills them, with one for each count below kLine1Needed: a count of 2 gives "epoch day".
const char* const kLine1Fields[] = {"catalogue number", "epoch year", "epoch day",
                                    "first derivative of the mean motion"};
const char* const kLine2Fields[] = {"inclination",         "right ascension", "eccentricity",
                                    "argument of perigee", "mean anomaly",    "mean motion",
                                    "revolution number"};

// The length is tested first because line[68] here and the catalogue columns in WhyNotConverting
// are read without another check.
std::string WhyNotLine(const std::string& line, int which) {
  std::string what = "line " + std::to_string(which);
  if (line.size() != 69) {
    return what + " has " + std::to_string(line.size()) + " columns, not 69";
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Where char is signed, a byte above 0x7F would otherwise be negative and be printed wrongly
    // by any numeric use.
    auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c > 0x7E) {
      return what + " holds a byte that is no printable character, in column " +
             std::to_string(i + 1);
    }
  }
  char digit = line[68];
  if (digit < '0' || digit > '9') return what + " has no check digit in column 69";
  int sum = CheckDigitOf(line);
  if (digit - '0' != sum) {
    return what + "'s check digit is " + std::string(1, digit) + ", but its columns give " +
           std::to_string(sum);
  }
  return {};
}

}  // namespace

std::string WhyNotConverting(const std::string& line1, const std::string& line2) {
  if (std::string why = WhyNotLine(line1, 1); !why.empty()) return why;
  if (std::string why = WhyNotLine(line2, 2); !why.empty()) return why;
  // The five columns are compared as text, not as numbers: "00005" and "    5" count as different.
  if (line1.compare(2, 5, line2, 2, 5) != 0) {
    return "line 1 is of catalogue number " + line1.substr(2, 5) + ", line 2 of " +
           line2.substr(2, 5);
  }
  // Both lines decode into this one scratch set, which is dropped on return; only the counts
  // matter.
  WorkingFields w{};
  int filled = DecodeLine1(line1.c_str(), w);
  if (filled < kLine1Needed)
    return std::string("line 1's ") + kLine1Fields[filled] + " is no number";
  filled = DecodeLine2(line2.c_str(), w);
  if (filled < kLine2Needed)
    return std::string("line 2's ") + kLine2Fields[filled] + " is no number";
  return {};
}
