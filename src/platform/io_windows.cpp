// The calls on files on Windows, with the meaning of the POSIX calls they stand for, so that
// the shared code above them is the same on both systems. A descriptor is the C library's,
// over a handle opened here; a folder's descriptor also knows the folder's full name, since
// the system has no calls relative to a folder. Files are opened so that they can be renamed
// and removed while open, as on POSIX.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/io.h"
#include "platform/win32.h"

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The full names of the folders open by descriptor.
std::vector<std::wstring>& Folders() {
  static std::vector<std::wstring> folders;
  return folders;
}

const std::wstring* FolderOf(int fd) {
  const std::vector<std::wstring>& folders = Folders();
  if (fd < 0 || static_cast<std::size_t>(fd) >= folders.size()) return nullptr;
  const std::wstring& f = folders[static_cast<std::size_t>(fd)];
  return f.empty() ? nullptr : &f;
}

// The locks held on folders, by descriptor. A folder takes no byte lock (LockFileEx on one
// fails; under Wine with ERROR_INVALID_HANDLE), so a folder's lock is a mutex named by the
// folder's identity, its volume's serial number and its file index: every run in the folder
// finds the same one however velkran4.cfg was saved meanwhile, and the system gives it up as
// the process ends, however it ends.
std::vector<HANDLE>& FolderLocks() {
  static std::vector<HANDLE> locks;
  return locks;
}

void UnlockFolder(int fd) {
  std::vector<HANDLE>& locks = FolderLocks();
  if (fd < 0 || static_cast<std::size_t>(fd) >= locks.size()) return;
  HANDLE& held = locks[static_cast<std::size_t>(fd)];
  if (held == nullptr) return;
  (void)ReleaseMutex(held);
  (void)CloseHandle(held);
  held = nullptr;
}

int Fail(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    case ERROR_NOT_SAME_DEVICE:
      errno = EXDEV;
      break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      errno = EPIPE;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      errno = EMFILE;
      break;
    case ERROR_INVALID_HANDLE:
      errno = EBADF;
      break;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
      errno = EINVAL;
      break;
    default:
      errno = EIO;
  }
  return -1;
}

bool IsAbsolute(const std::wstring& name) {
  return (!name.empty() && name[0] == L'\\') || (name.size() >= 2 && name[1] == L':');
}

// Takes `h` over as a descriptor.
int Adopt(HANDLE h, int flags) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (flags & O_ACCMODE) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int OpenFolder(const std::wstring& path, int flags) {
  DWORD access = (flags & O_PATH) != 0 ? 0 : FILE_LIST_DIRECTORY;
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(h);
    errno = ENOTDIR;
    return -1;
  }
  wchar_t full[32768];
  DWORD len = GetFullPathNameW(path.c_str(), 32768, full, nullptr);
  if (len == 0 || len >= 32768) {
    CloseHandle(h);
    return Fail(GetLastError());
  }
  int fd = Adopt(h, O_RDONLY);
  if (fd < 0) return -1;
  // A full name in the form without the old limit of 260 characters, so that a temporary,
  // longer than its target, fits wherever the target does.
  std::wstring_view name(full, len);
  std::wstring extended;
  if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) {
    extended = name;
  } else if (name.starts_with(L"\\\\")) {
    extended = L"\\\\?\\UNC\\" + std::wstring(name.substr(2));
  } else {
    extended = L"\\\\?\\" + std::wstring(name);
  }
  std::vector<std::wstring>& folders = Folders();
  if (folders.size() <= static_cast<std::size_t>(fd))
    folders.resize(static_cast<std::size_t>(fd) + 1);
  std::wstring& f = folders[static_cast<std::size_t>(fd)];
  f = std::move(extended);
  while (f.size() > 7 && f.back() == L'\\' && f[f.size() - 2] != L':') f.pop_back();
  return fd;
}

bool Describe(HANDLE h, file_status& st) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    st = {};
    st.mode = type == FILE_TYPE_PIPE ? S_IFIFO | 0666 : S_IFCHR | 0666;
    return true;
  }
  if (!GetFileInformationByHandle(h, &info)) return false;
  bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  st.mode = folder ? S_IFDIR | 0755 : S_IFREG | (read_only ? 0444 : 0644);
  st.uid = 0;
  st.gid = 0;
  // A file here is on its folder's volume; only a link leads elsewhere, and a link's own name
  // is what is replaced. So no volume is told apart, and nothing is written in place for
  // standing elsewhere (Wine follows a POSIX link even where asked not to).
  st.dev = 0;
  st.ino = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  st.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  st.mount_root = false;
  return true;
}

}  // namespace

void* handle_of(int fd) {
  // The C library keeps the handle as an integer.
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring path_at(int dir, const char* name) {
  std::wstring n = wide(name);
  for (wchar_t& c : n) {
    if (c == L'/') c = L'\\';
  }
  if (IsAbsolute(n)) return n;
  if (dir == AT_FDCWD) return n.empty() ? std::wstring(L".") : n;
  const std::wstring* folder = FolderOf(dir);
  if (folder == nullptr) {
    errno = EBADF;  // as the calls relative to a folder say of a descriptor that is none
    return {};
  }
  // The long form takes names as they stand: "." is the folder itself only when said so.
  if (n.empty() || n == L".") return *folder;
  return *folder + L"\\" + n;
}

int io_ops::open(int dir, const char* name, int flags, mode_t /*mode*/) {
  std::wstring path = path_at(dir, name);
  if (path.empty()) return -1;
  if ((flags & (O_DIRECTORY | O_PATH)) != 0) return OpenFolder(path, flags);
  int acc = flags & O_ACCMODE;
  DWORD access = acc == O_RDONLY   ? GENERIC_READ
                 : acc == O_WRONLY ? GENERIC_WRITE
                                   : GENERIC_READ | GENERIC_WRITE;
  bool create = (flags & O_CREAT) != 0;
  bool trunc = (flags & O_TRUNC) != 0;
  DWORD disposition = create && (flags & O_EXCL) != 0 ? CREATE_NEW
                      : create && trunc               ? CREATE_ALWAYS
                      : create                        ? OPEN_ALWAYS
                      : trunc                         ? TRUNCATE_EXISTING
                                                      : OPEN_EXISTING;
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  return Adopt(h, flags);
}

ssize_t io_ops::read(int fd, void* buf, std::size_t n) {
  DWORD got = 0;
  DWORD want = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
  if (ReadFile(handle_of(fd), buf, want, &got, nullptr)) return static_cast<ssize_t>(got);
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer is gone
  return Fail(error);
}

ssize_t io_ops::write(int fd, const void* buf, std::size_t n) {
  DWORD put = 0;
  DWORD want = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
  if (WriteFile(handle_of(fd), buf, want, &put, nullptr)) return static_cast<ssize_t>(put);
  return Fail(GetLastError());
}

int io_ops::close(int fd) {
  if (FolderOf(fd) != nullptr) {
    UnlockFolder(fd);
    Folders()[static_cast<std::size_t>(fd)].clear();
  }
  return _close(fd);
}

int io_ops::stat(int dir, const char* name, file_status& st) {
  // A folder's descriptor, or a file's (standard output's, say).
  if (*name == '\0' && (FolderOf(dir) != nullptr || dir >= 0)) {
    return Describe(handle_of(dir), st) ? 0 : Fail(GetLastError());
  }
  std::wstring path = path_at(dir, name);
  if (path.empty()) return -1;
  // The name's own entry: a link is described, not the file it leads to, so that it is
  // replaced by name as any other file, and never taken for one on another volume.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  bool ok = Describe(h, st);
  DWORD error = GetLastError();
  CloseHandle(h);
  return ok ? 0 : Fail(error);
}

int io_ops::access(int dir, const char* name, int mode) {
  std::wstring path = path_at(dir, name);
  if (path.empty()) return -1;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(GetLastError());
  bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((mode & W_OK) != 0 && !folder && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

ssize_t io_ops::readlink(int /*dir*/, const char* /*name*/, char* /*buf*/, std::size_t /*n*/) {
  errno = EINVAL;  // no name is a link here: stat never says so
  return -1;
}

int io_ops::rename(int from_dir, const char* from, int to_dir, const char* to) {
  std::wstring old_path = path_at(from_dir, from);
  std::wstring new_path = path_at(to_dir, to);
  if (old_path.empty() || new_path.empty()) return -1;
  if (MoveFileExW(old_path.c_str(), new_path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return Fail(GetLastError());
}

int io_ops::link(int from_dir, const char* from, int to_dir, const char* to) {
  std::wstring old_path = path_at(from_dir, from);
  std::wstring new_path = path_at(to_dir, to);
  if (old_path.empty() || new_path.empty()) return -1;
  if (CreateHardLinkW(new_path.c_str(), old_path.c_str(), nullptr)) {
    return 0;
  }
  return Fail(GetLastError());
}

int io_ops::unlink(int dir, const char* name) {
  std::wstring path = path_at(dir, name);
  if (path.empty()) return -1;
  return DeleteFileW(path.c_str()) ? 0 : Fail(GetLastError());
}

// The system keeps no owners or modes of this kind; a read-only file was refused before.
int io_ops::fchmod(int /*fd*/, mode_t /*mode*/) { return 0; }

int io_ops::fchown(int /*fd*/, uid_t /*uid*/, gid_t /*gid*/) { return 0; }

// Modes of this kind do not matter here: no file system is told apart.
int io_ops::file_system(int /*fd*/, file_system_kind& /*kind*/) {
  errno = ENOSYS;
  return -1;
}

int io_ops::set_blocking(int /*fd*/) { return 0; }

int io_ops::appends(int /*fd*/) { return -1; }

// The system writes a file out on its own; FlushFileBuffers waits for it.
int io_ops::write_back(int /*fd*/) { return 0; }

int io_ops::fdatasync(int fd) { return fsync(fd); }

int io_ops::fsync(int fd) {
  if (FolderOf(fd) != nullptr) {
    // A rename is written through by the call itself (MOVEFILE_WRITE_THROUGH).
    errno = EINVAL;
    return -1;
  }
  return FlushFileBuffers(handle_of(fd)) ? 0 : Fail(GetLastError());
}

int io_ops::dup(int fd) {
  int copy = _dup(fd);
  if (copy >= 0 && FolderOf(fd) != nullptr) {
    std::vector<std::wstring>& folders = Folders();
    if (folders.size() <= static_cast<std::size_t>(copy)) {
      folders.resize(static_cast<std::size_t>(copy) + 1);
    }
    folders[static_cast<std::size_t>(copy)] = folders[static_cast<std::size_t>(fd)];
  }
  return copy;
}

namespace {

// The mutex of the folder open on `fd`, taken as flock takes a lock.
int LockFolder(int fd, int op) {
  UnlockFolder(fd);
  if ((op & LOCK_UN) != 0) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_of(fd), &info)) return Fail(GetLastError());
  // In the global namespace, so that a run of the Task Scheduler and one on the desktop meet.
  std::wstring name = L"Global\\velkran4-folder-";
  auto hex = [&name](std::uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) name += L"0123456789abcdef"[(value >> (4 * i)) & 0xF];
  };
  hex(info.dwVolumeSerialNumber, 8);
  name += L'-';
  hex((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 16);
  bool wait = (op & LOCK_NB) == 0;
  for (;;) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
      DWORD error = GetLastError();
      // Made by another user's run, which holds it: it goes when that run ends.
      if (error != ERROR_ACCESS_DENIED) return Fail(error);
      if (!wait) {
        errno = EWOULDBLOCK;
        return -1;
      }
      Sleep(50);
      continue;
    }
    // Abandoned: the run that held it ended without letting it go, which ends its hold.
    DWORD got = WaitForSingleObject(mutex, wait ? INFINITE : 0);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
      std::vector<HANDLE>& locks = FolderLocks();
      if (locks.size() <= static_cast<std::size_t>(fd)) {
        locks.resize(static_cast<std::size_t>(fd) + 1, nullptr);
      }
      locks[static_cast<std::size_t>(fd)] = mutex;
      return 0;
    }
    DWORD error = GetLastError();
    (void)CloseHandle(mutex);
    if (got == WAIT_TIMEOUT) {
      errno = EWOULDBLOCK;  // held by another run
      return -1;
    }
    return Fail(error);
  }
}

}  // namespace

int io_ops::flock(int fd, int op) {
  if (FolderOf(fd) != nullptr) return LockFolder(fd, op);
  // One byte far beyond any end of file: locked, it keeps out a second run, but no reader of
  // the file's own bytes, which a lock of them would.
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFFF;
  DWORD how = LOCKFILE_EXCLUSIVE_LOCK | ((op & LOCK_NB) != 0 ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  BOOL ok = (op & LOCK_UN) != 0 ? UnlockFileEx(handle_of(fd), 0, 1, 0, &at)
                                : LockFileEx(handle_of(fd), how, 0, 1, 0, &at);
  if (ok) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    errno = EWOULDBLOCK;  // held by another run
    return -1;
  }
  return Fail(error);
}

void io_ops::sleep_ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

int io_ops::list(int dir, std::vector<std::string>& names) {
  std::wstring folder = path_at(dir, "");
  if (folder.empty()) return -1;
  std::wstring pattern = folder + L"\\*";
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  do {
    std::wstring_view n = entry.cFileName;
    if (n != L"." && n != L"..") names.push_back(narrow(n));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return 0;
}

std::string io_ops::current_folder() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buf(n, L'\0');
  DWORD got = GetCurrentDirectoryW(n, buf.data());
  if (got == 0 || got >= n) return {};
  buf.resize(got);
  return narrow(buf);
}

}  // namespace platform
