// The test support on Windows: a temporary file that goes when its last handle does, the C
// library's binary pipes, and the system's own final name of a handle.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <vector>

#include "support.h"

namespace support {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int file_holding(const std::string& bytes) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  DWORD len = GetTempPathW(MAX_PATH + 1, folder);
  // GetTempPathW returns the needed size when the buffer is too small, hence the upper check. With
  // a unique number of 0, GetTempFileNameW creates the file itself, so the CreateFileW below opens
  // an existing one and must delete it by name if that fails.
  if (len == 0 || len > MAX_PATH || GetTempFileNameW(folder, L"vkt", 0, name) == 0) return -1;
  HANDLE h = CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return -1;
  }
  // On success the descriptor owns the handle, so later paths call _close only; until then
  // CloseHandle is needed. Either one triggers the delete-on-close.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return -1;
  }
  if (!write_all(fd, bytes) || _lseeki64(fd, 0, SEEK_SET) != 0) {
    _close(fd);
    return -1;
  }
  return fd;
}

std::string contents(int fd) {
  HANDLE h = HandleOf(fd);
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  // ReadFile moves the file pointer, so the current position is saved in at before rewinding and
  // put back after the loop.
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT) ||
      !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
    return {};
  }
  std::string all;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(h, block, sizeof block, &got, nullptr) && got > 0) all.append(block, got);
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  return all;
}

// Binary mode keeps newline bytes untranslated.
bool make_pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY) == 0; }

bool write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    std::size_t left = bytes.size() - done;
    // _write returns an int, so each chunk is capped at 1 GiB to keep the count representable. For
    // example, 2.5 GiB goes out as 1, 1 and 0.5 GiB.
    unsigned n = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
    int put = _write(fd, bytes.data() + done, n);
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::string read_rest(int fd) {
  std::string all;
  char block[4096];
  for (int got; (got = _read(fd, block, sizeof block)) > 0;) {
    all.append(block, static_cast<std::size_t>(got));
  }
  return all;
}

int dup_fd(int fd) { return _dup(fd); }

void close_fd(int fd) { _close(fd); }

std::string name_of(int fd) {
  std::vector<wchar_t> name(32768);
  DWORD n = GetFinalPathNameByHandleW(HandleOf(fd), name.data(), static_cast<DWORD>(name.size()),
                                      FILE_NAME_NORMALIZED);
  // On success n excludes the terminator and is below the buffer size; a result at or above it is
  // the size required, and the buffer then holds no usable name.
  if (n == 0 || n >= name.size()) return {};
  return std::filesystem::path(std::wstring(name.data(), n)).filename().string();
}

std::pair<std::uint64_t, std::uint64_t> file_id(const std::filesystem::path& p) {
  // Backup semantics let directories be opened as well, and asking only for attributes with full
  // sharing avoids conflicts with handles already open on the file.
  HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {0, 0};
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return {0, 0};
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Leaving out the write bit makes _wchmod set the read-only attribute.
bool make_read_only(const std::filesystem::path& p) { return _wchmod(p.c_str(), _S_IREAD) == 0; }

// The read-only attribute binds every user.
bool read_only_binds() { return true; }

// Neither callback runs; the status of -1 is the one the POSIX version gives when it cannot start
// or await a child.
child_outcome run_in_child(const std::function<bool()>& /*prepare*/,
                           const std::function<int(std::FILE*)>& /*body*/, int /*not_prepared*/) {
  return {-1, "no child process of this kind on Windows"};
}

// No limit is applied, and false tells the caller so.
bool limit_file_size(std::uint64_t /*bytes*/) { return false; }

// Always refuses, unlike the POSIX version, which returns true without switching when the caller
// is not root.
bool run_as(unsigned /*uid*/) { return false; }

}  // namespace support
