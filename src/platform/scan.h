// scanf-style reading from a line, for the conversions this program uses: %ld %d %lf %s and the
// discarding %*Nc, each with an optional width. The rules are those of a 16-bit DOS C library with
// a 32-bit long, not the host's: hence our own code and no sscanf.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct cursor {
  const char* p;  // into a NUL-ended line; NUL ends the input wherever it stands
};

// Each function skips what its C conversion skips, takes at most `width` characters (0: no
// limit) and stores into `out` only if it succeeds.
bool scan_long(cursor& c, int width, std::int32_t& out);             // %ld, %5ld, %1d
bool scan_double(cursor& c, int width, double& out);                 // %lf, %12lf
bool scan_string(cursor& c, int width, char* out, std::size_t cap);  // %13s
bool skip_chars(cursor& c, int width);                               // %*11c
bool skip_space(cursor& c);  // white space as scanf sees it; false at the end of the line

bool is_space(char ch);

// One conversion of a pattern: '%', an optional '*', an optional width, a kind.
struct conversion {
  bool assign = true;
  int width = 0;
  char kind = 0;  // 'l' for %ld, 'd' for %d, 'f' for %lf, 's', 'c'
};
// Reads the next conversion off `pattern`; false at its end or on anything this scanner lacks.
bool next_conversion(const char*& pattern, conversion& conv);

bool convert(cursor& c, const conversion& conv, std::int32_t& out);
bool convert(cursor& c, const conversion& conv, std::uint32_t& out);
bool convert(cursor& c, const conversion& conv, std::int16_t& out);
bool convert(cursor& c, const conversion& conv, double& out);
template <std::size_t N>
bool convert(cursor& c, const conversion& conv, char (&out)[N]) {
  return conv.kind == 's' && scan_string(c, conv.width, out, N);
}

namespace detail {
bool skip_discarded(cursor& c, const char*& pattern, conversion& conv);

template <typename T>
bool scan_one(cursor& c, const char*& pattern, T& target) {
  conversion conv;
  if (!skip_discarded(c, pattern, conv)) return false;
  return convert(c, conv, target);
}
}  // namespace detail

// Walks `pattern` over `line`, converting into the targets in turn, and stops at the first
// conversion that fails, so that it and every later target keep their values. Returns how many
// targets were filled. Other target types take part through a `convert` overload of their own.
template <typename... T>
int scan(const char* line, const char* pattern, T&... targets) {
  cursor c{line};
  int filled = 0;
  bool going = true;
  ((going = going && detail::scan_one(c, pattern, targets), filled += going ? 1 : 0), ...);
  return filled;
}

}  // namespace platform
