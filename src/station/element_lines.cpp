#include "station/element_lines.h"

int CheckDigitOf(std::string_view line) {
  int sum = 0;
  for (char c : line.substr(0, 68)) {
    if (c >= '0' && c <= '9') sum += c - '0';
    if (c == '-') sum += 1;
  }
  return sum % 10;
}

int EpochYearOf(int yy) { return yy + (yy >= 57 ? 1900 : 2000); }
