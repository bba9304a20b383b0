#include "platform/scan.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// A field: the characters from `p`, at most `width` of them (0: no limit), up to the end of the
// line. Past its end it shows NUL, which no conversion takes, so one test stops at either.
class field {
 public:
  field(const char* p, int width)
      : p_(p), left_(width > 0 ? static_cast<std::size_t>(width) : SIZE_MAX) {}
  // Looking ahead is safe as far as the characters before are not NUL.
  char peek(std::size_t ahead = 0) const { return ahead < left_ ? p_[ahead] : '\0'; }
  void take(std::size_t n = 1) {
    p_ += n;
    left_ -= n;
  }
  const char* pos() const { return p_; }

 private:
  const char* p_;
  std::size_t left_;
};

}  // namespace

bool is_space(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');  // tab, line end, vertical tab, form feed, CR
}

bool skip_space(cursor& c) {
  while (is_space(*c.p)) ++c.p;
  return *c.p != '\0';
}

bool scan_long(cursor& c, int width, std::int32_t& out) {
  // "%1d" on a digit, as every element line begins: that digit, and nothing to skip.
  if (width == 1 && is_digit(*c.p)) {
    out = *c.p++ - '0';
    return true;
  }
  if (!skip_space(c)) return false;
  field f(c.p, width);
  bool negative = f.peek() == '-';
  if (negative || f.peek() == '+') f.take();
  if (!is_digit(f.peek())) return false;
  // Anything past 2^32 - 1 saturates; below that the 32-bit pattern is what a DOS long held.
  constexpr std::uint64_t kWrap = 0xFFFFFFFFu;
  std::uint64_t magnitude = 0;
  for (; is_digit(f.peek()); f.take()) {
    if (magnitude <= kWrap) magnitude = magnitude * 10 + static_cast<unsigned>(f.peek() - '0');
  }
  c.p = f.pos();
  if (magnitude > kWrap) {
    out = negative ? INT32_MIN : INT32_MAX;
    return true;
  }
  auto bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = ~bits + 1u;
  out = static_cast<std::int32_t>(bits);
  return true;
}

bool scan_double(cursor& c, int width, double& out) {
  if (!skip_space(c)) return false;
  const char* start = c.p;
  field f(start, width);
  if (f.peek() == '+' || f.peek() == '-') f.take();
  const char* mantissa = f.pos();
  std::size_t digits = 0;
  std::uint64_t digit_value = 0;  // the digits as one integer; wrapped, and unused, past 19
  auto take_digits = [&] {
    for (; is_digit(f.peek()); f.take(), ++digits) {
      digit_value = digit_value * 10 + static_cast<unsigned>(f.peek() - '0');
    }
  };
  take_digits();
  std::size_t decimals = 0;
  if (f.peek() == '.') {
    f.take();
    std::size_t before_point = digits;
    take_digits();
    decimals = digits - before_point;
  }
  if (digits == 0) return false;  // "-", ".", "e5", "inf", "nan", a letter
  bool exponent = false;
  if (f.peek() == 'e' || f.peek() == 'E') {
    // The exponent belongs to the number only if a digit follows: "1e+x" is 1 and "e+x".
    std::size_t sign = f.peek(1) == '+' || f.peek(1) == '-' ? 1 : 0;
    if (is_digit(f.peek(1 + sign))) {
      exponent = true;
      f.take(1 + sign);
      while (is_digit(f.peek())) f.take();
    }
  }
  const char* p = f.pos();
  // An integer up to 2^53 and a power of ten up to 10^22 are exact doubles, so their quotient
  // is rounded once, correctly, as from_chars would round it; every field of an element line
  // takes this way.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  if (!exponent && digits <= 19 && digit_value <= std::uint64_t{1} << 53) {
    double value = static_cast<double>(digit_value) / kPow10[decimals];
    c.p = p;
    out = *start == '-' ? -value : value;
    return true;
  }
  // from_chars takes no '+' in front; the text is decimal by now, so it cannot see hex or inf.
  const char* first = *start == '+' ? mantissa : start;
  double value = 0;
  auto [stop, ec] = std::from_chars(first, p, value);
  if (ec == std::errc::result_out_of_range || stop != p) {
    // On overflow and underflow from_chars leaves `value` alone; a field holds what strtod
    // gives: infinity with its sign, the nearest subnormal, or zero.
    std::string text(first, p);
    value = std::strtod(text.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return false;
  }
  c.p = p;
  out = value;
  return true;
}

bool scan_string(cursor& c, int width, char* out, std::size_t cap) {
  if (cap == 0 || !skip_space(c)) return false;
  field f(c.p, width);
  std::size_t n = 0;
  for (char ch = f.peek(); ch != '\0' && !is_space(ch); f.take(), ch = f.peek()) {
    if (n + 1 < cap) out[n++] = ch;  // a target too small is never overrun
  }
  out[n] = '\0';
  c.p = f.pos();
  return true;
}

bool skip_chars(cursor& c, int width) {
  // Exactly `width` characters, blanks and all; fewer left on the line is a failure.
  auto n = static_cast<std::size_t>(width <= 0 ? 1 : width);
  if (strnlen(c.p, n) != n) return false;
  c.p += n;
  return true;
}

bool convert(cursor& c, const conversion& conv, std::int32_t& out) {
  return (conv.kind == 'l' || conv.kind == 'd') && scan_long(c, conv.width, out);
}

bool convert(cursor& c, const conversion& conv, std::uint32_t& out) {
  std::int32_t value = 0;
  if (!convert(c, conv, value)) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool convert(cursor& c, const conversion& conv, std::int16_t& out) {
  std::int32_t value = 0;
  if (!convert(c, conv, value)) return false;
  out = static_cast<std::int16_t>(value);
  return true;
}

bool convert(cursor& c, const conversion& conv, double& out) {
  return conv.kind == 'f' && scan_double(c, conv.width, out);
}

namespace detail {

bool skip_discarded(cursor& c, const conversion& conv) {
  if (conv.kind == 'c') return skip_chars(c, conv.width);
  if (conv.kind == 'f') {
    double ignored = 0;
    return scan_double(c, conv.width, ignored);
  }
  if (conv.kind == 's') {
    char ignored[2];
    return scan_string(c, conv.width, ignored, sizeof ignored);
  }
  std::int32_t ignored = 0;
  return scan_long(c, conv.width, ignored);
}

}  // namespace detail
}  // namespace platform
