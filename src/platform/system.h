// The names of the POSIX system interface that the shared code of this layer uses: open flags,
// file types, the current folder, the effective ids. A POSIX system has them all; on Windows,
// system_windows.h gives stand-ins that the Windows io_ops understands.
#pragma once

#ifdef _WIN32
#include "platform/system_windows.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// A name is found as it is spelt; a DOS spelling is looked for by the program itself.
inline constexpr bool kNamesWithoutCase = false;
#endif
