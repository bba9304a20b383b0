// Stand-ins on Windows for the POSIX names that the shared code uses. The flags are read only
// by the Windows io_ops; the ids are those of a system that keeps no owners, so no file is
// ever given away.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>

using uid_t = unsigned int;
using gid_t = unsigned int;

inline constexpr int AT_FDCWD = -100;

// Beyond the C library's own flags (which end at 0x40000).
inline constexpr int O_DIRECTORY = 0x100000;
inline constexpr int O_PATH = 0x200000;
inline constexpr int O_NONBLOCK = 0x400000;
inline constexpr int O_CLOEXEC = 0x800000;  // so are handles anyway, unless asked otherwise
inline constexpr int O_NOCTTY = 0x1000000;  // no file becomes the console

inline constexpr int LOCK_EX = 2;
inline constexpr int LOCK_NB = 4;
inline constexpr int LOCK_UN = 8;

// Links are not followed on Windows: no name is ever one.
inline constexpr mode_t S_IFLNK = 0xA000;
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)

// The system finds a file's name without regard to case: opening VELKRAN4.CFG finds
// velkran4.cfg.
inline constexpr bool kNamesWithoutCase = true;

inline uid_t geteuid() { return 0; }
inline gid_t getegid() { return 0; }
