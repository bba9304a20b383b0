#include "platform/io.h"

#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

bool SameWithoutCase(const std::string& a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

std::time_t io_ops::now() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed != nullptr && *fixed != '\0') {
    char* end = nullptr;
    long long t = std::strtoll(fixed, &end, 10);
    // Trailing characters, as in "12x", make the setting void, and the system clock answers.
    if (*end == '\0') return static_cast<std::time_t>(t);
  }
  return std::time(nullptr);
}

std::string find_name(io_ops& io, int dir, const char* name, int& matches) {
  matches = 0;
  file_status st;
  const bool exists = io.stat(dir, name, st) == 0;
  // Where the system finds a name without regard to case, the folder's own spelling is looked
  // for, as where it does not.
  if (exists && !kNamesWithoutCase) return name;
  std::vector<std::string> names;
  if (io.list(dir, names) != 0) return exists ? name : std::string();
  std::string found;
  for (const std::string& n : names) {
    if (kNamesWithoutCase && n == name) {
      matches = 0;  // the exact name wins, as stat would have found it
      return n;
    }
    if (!SameWithoutCase(n, name)) continue;
    ++matches;
    if (found.empty() || n < found) found = n;
  }
  return found;
}

io_ops& system_io() {
  static io_ops ops;
  return ops;
}

}  // namespace platform
