// The small rules of the two lines of an element set that every stage reading or writing one
// keeps: the check digit in column 69, the century of the two-digit epoch year, the ephemeris
// type in column 63.
#pragma once

#include <string>
#include <string_view>

// The check digit of an element line: the sum of its first 68 columns (fewer where it is
// shorter), each digit counting its value and each minus sign 1, modulo 10.
int CheckDigitOf(std::string_view line);

// The year that the two-digit epoch year `yy` of line 1 stands for: 57 to 99 are 1957 to 1999,
// the years below 57 are 2000 on (56 is 2056).
int EpochYearOf(int yy);

// Whether line 1 is of an SGP4-XP set (ephemeris type 4 in column 63, where OMM's
// EPHEMERIS_TYPE goes), whose line 1 holds other terms in the columns of the second derivative
// and B*, from which an SGP4 tracker computes a plausible but wrong position.
inline bool IsSgp4Xp(std::string_view line1) { return line1.size() > 62 && line1[62] == '4'; }
inline constexpr std::string_view kSgp4XpWhy =
    "ephemeris type 4 (SGP4-XP): its line 1 holds terms that an SGP4 tracker misreads";

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long DaysFromCivil(long y, long m, long d);

// The date, "YYYY-MM-DD", of a day given as days since 1970-01-01.
std::string CivilFromDays(long z);
