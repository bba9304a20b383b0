// What the Windows files of this layer share: names in UTF-8 as the run holds them and in
// UTF-16 as the system takes them, the full name that a folder's descriptor and a name in it
// stand for, and the handle behind a descriptor.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// `name` in the folder open on `dir` (AT_FDCWD: the current one); an empty name is the folder.
// Empty, with errno EBADF, where `dir` is no folder's descriptor.
std::wstring path_at(int dir, const char* name);
// The system's handle behind a C library descriptor (a HANDLE).
void* handle_of(int fd);

}  // namespace platform
