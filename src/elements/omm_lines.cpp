/*
 * Keeps the text of each OMM field under its key, with a flag that tells a field given empty from
 * one not given.
 */
#include "elements/download.h"

namespace download {

int OmmKeyOf(std::string_view key) {
  (void)key;
  return -1;
}

const char* OmmKeyName(int key) {
  (void)key;
  return "";
}

// The key must lie from 0 to kOmmKeys - 1.
void OmmFields::set(int key, std::string_view text) {
  value[key] = text;
  given[key] = true;
}

void OmmFields::clear() {
  for (int k = 0; k < kOmmKeys; ++k) {
    value[k].clear();
    given[k] = false;
  }
  line = 0;
}

std::string OmmToLines(const OmmFields& fields, std::string& line1, std::string& line2) {
  (void)fields;
  (void)line1;
  (void)line2;
  return "OMM is not converted yet";
}

}  // namespace download
