// The text console: standard output for messages, standard input for the one key press the
// program ever waits for. Tests point both elsewhere; nothing here writes to a file on its own.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

struct console {
  std::FILE* out = stdout;
  int in_fd = 0;
  int terminal = -1;  // whether `out` is a terminal: -1 until asked, then 0 or 1
  // Set by a run that prints a line a record, where `out` is no terminal: what is printed is
  // then gathered here and handed to `out` in blocks of 64 KiB: a C library call for each line
  // took about a twentieth of such a run's time. On a terminal each line shows as it comes.
  bool gather = false;
  std::string gathered;
};

bool is_terminal(console& con);

void print(console& con, std::string_view text);
// Hands `out` what is gathered, then flushes it: before a pause, and at the end of a run.
void flush(console& con);
// For a text that holds bytes of a file (an element file's name line, say): on a terminal,
// where such bytes could set its title, move its cursor or change its modes, every byte that
// is not printable is shown as \xNN and a backslash as \\; anywhere else the bytes go as they
// are, since callers read the messages byte for byte.
void print_from_file(console& con, std::string_view text);
// That escaped form: the line end stays, and so does every byte of UTF-8 above 0x9F.
std::string shown(std::string_view bytes);
// That escaped form of a file's or a folder's name, as the system writes names: on Windows, where
// a backslash parts the folders and is never part of a name, it stays one backslash.
std::string shown_path(std::string_view bytes);
// The same for a text read as UTF-8: its characters pass whole ("Ж" is D0 96, whose second byte
// alone would be a C1 control), and the controls (C0 but the line end, DEL, C1 as
// characters) and every byte that is no part of a well-formed character are shown as \xNN.
std::string shown_utf8(std::string_view bytes);
// Clears the screen only when `out` is a terminal, so that redirected output stays clean.
void clear_screen(console& con);
// One key press, without echo, from a terminal; otherwise one byte, and on at its end.
void wait_key(console& con);

}  // namespace platform
