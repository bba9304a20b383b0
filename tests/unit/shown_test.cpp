// How --select shows a download's names on the console: as their characters, and nothing that
// drives a terminal.
#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

// The summary shows a download's names as their characters, and nothing that drives a terminal.
TEST(ShownUtf8, CharactersPassControlsAndStrayBytesAreShown) {
  struct Shown {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"\xD0\x96"
       "1",
       "\xD0\x96"
       "1"},  // a Cyrillic letter whole
      {"\xE2\x80\x93 \xF0\x9F\x9B\xB0", "\xE2\x80\x93 \xF0\x9F\x9B\xB0"},
      {"\xC2\x9B"
       "2J",
       "\\xc2\\x9b2J"},  // CSI, a C1 control as a character
      {"\x9B"
       "2J",
       "\\x9b2J"},  // the same as one byte
      {"\x1B]0;title\x07", "\\x1b]0;title\\x07"},
      {"\x7F", "\\x7f"},
      {"\xD0", "\\xd0"},                             // cut short
      {"\xC0\xAF", "\\xc0\\xaf"},                    // overlong
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"a\\b", "a\\\\b"},
  };
  for (const Shown& c : cases) EXPECT_EQ(platform::shown_utf8(c.bytes), c.shown) << c.bytes;
}

}  // namespace
