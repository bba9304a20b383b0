// What velkran4-hooked does differently by system: name the file behind a descriptor, and stop
// the run at a call until the test lets it go on.
#pragma once

#include <string>

// The file name (without its folder) that `fd` was opened under; empty if unknown.
std::string NameOfFd(int fd);

// POSIX: SIGSTOP, until SIGCONT. Windows, which has no such signal: prints "stopped" on
// standard error and waits until the file that VELKRAN4_HOOKS_GO names exists; from then on,
// a console event prints "event" there before the program's handler takes it.
void StopHere();
