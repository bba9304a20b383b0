/*
 * Stateless arithmetic for check digits, epoch years and two inverse date conversions, which count
 * years from 1 March in 400-year eras.
 */
#include "station/element_lines.h"

#include <cstdio>

int CheckDigitOf(std::string_view line) {
  int sum = 0;
  for (char c : line.substr(0, 68)) {
    if (c >= '0' && c <= '9') sum += c - '0';
    if (c == '-') sum += 1;
  }
  return sum % 10;
}

int EpochYearOf(int yy) { return yy + (yy >= 57 ? 1900 : 2000); }

long DaysFromCivil(long y, long m, long d) {
  y -= m <= 2 ? 1 : 0;
  // Rounds down where division alone would truncate: year -1 is in era -1.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // March is month 0, so a leap day comes last; 1 April gives 155 / 5 = 31.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string CivilFromDays(long z) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // Leap days come out first, so day 1460, a 29 February, stays in year 3.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp + (mp < 10 ? 3 : -9);
  char buf[80];
  (void)std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y + (m <= 2 ? 1 : 0), m, d);
  return buf;
}
