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

// Reached only while a pattern is read at compile time, where calling it fails the build with
// the reason in the message: a pattern that cannot be followed never gets to run.
[[noreturn]] void bad_pattern(const char* why);

// A pattern, read once while the program is built from the literal at its call site, for
// `Targets` targets. Anything this scanner lacks, and a pattern with more or fewer assigning
// conversions than targets, is an error at compile time rather than a scan that stops.
template <std::size_t Targets>
class pattern {
 public:
  // Implicit, so that the literal stands at the call site as a scanf pattern would.
  consteval pattern(const char* text) {
    std::size_t assigning = 0;
    while (*text != '\0') {
      if (count_ == kMax) bad_pattern("too many conversions");
      conversion& conv = conv_[count_++];
      if (*text++ != '%') bad_pattern("only conversions, no other characters");
      if (*text == '*') {
        conv.assign = false;
        ++text;
      }
      while (*text >= '0' && *text <= '9') conv.width = conv.width * 10 + (*text++ - '0');
      if (text[0] == 'l' && (text[1] == 'd' || text[1] == 'f')) {
        conv.kind = text[1] == 'd' ? 'l' : 'f';
        text += 2;
      } else if (*text == 'd' || *text == 's' || *text == 'c') {
        conv.kind = *text++;
      } else {
        bad_pattern("a conversion this scanner lacks");
      }
      if (conv.assign) ++assigning;
    }
    if (assigning != Targets) bad_pattern("not one assigning conversion per target");
  }
  const conversion* begin() const { return conv_; }

 private:
  static constexpr std::size_t kMax = 12;
  conversion conv_[kMax]{};
  std::size_t count_ = 0;
};

bool convert(cursor& c, const conversion& conv, std::int32_t& out);
bool convert(cursor& c, const conversion& conv, std::uint32_t& out);
bool convert(cursor& c, const conversion& conv, std::int16_t& out);
bool convert(cursor& c, const conversion& conv, double& out);
template <std::size_t N>
bool convert(cursor& c, const conversion& conv, char (&out)[N]) {
  return conv.kind == 's' && scan_string(c, conv.width, out, N);
}

namespace detail {
bool skip_discarded(cursor& c, const conversion& conv);  // one %*Nc, %*ld, ...

// Runs the discarding conversions from `conv` on, then the assigning one after them.
template <typename T>
bool scan_one(cursor& c, const conversion*& conv, T& target) {
  for (; !conv->assign; ++conv) {
    if (!skip_discarded(c, *conv)) return false;
  }
  return convert(c, *conv++, target);
}
}  // namespace detail

// Walks `pat` over `line`, converting into the targets in turn, and stops at the first
// conversion that fails, so that it and every later target keep their values. Returns how many
// targets were filled. Other target types take part through a `convert` overload of their own.
template <typename... T>
int scan(const char* line, const pattern<sizeof...(T)>& pat, T&... targets) {
  cursor c{line};
  const conversion* conv = pat.begin();
  int filled = 0;
  bool going = true;
  ((going = going && detail::scan_one(c, conv, targets), filled += going ? 1 : 0), ...);
  return filled;
}

}  // namespace platform
