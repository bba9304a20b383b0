// The text console: standard output for messages, standard input for the one key press the
// program ever waits for. Tests point both elsewhere; nothing here writes to a file on its own.
#pragma once

#include <cstdio>
#include <string_view>

namespace platform {

struct console {
  std::FILE* out = stdout;
  int in_fd = 0;
};

void print(console& con, std::string_view text);
// Clears the screen only when `out` is a terminal, so that redirected output stays clean.
void clear_screen(console& con);
// One key press, without echo, from a terminal; otherwise one byte, and on at its end.
void wait_key(console& con);

}  // namespace platform
