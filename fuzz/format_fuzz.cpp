// Fuzzes the data files' number formats against the host's snprintf, which rounds exactly as
// they must. Eight bytes are taken as the bits of a double (any value, NaN and infinity
// included); other input as a decimal number, as a configuration or element field would give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "harness.h"
#include "platform/format.h"

namespace {

void check_fixed(double v, int precision, int width, bool left) {
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_fixed(got, v, precision, width, left);
  FUZZ_CHECK(n <= platform::kFormatMax);
  char want[platform::kFormatMax + 64];
  int m = std::snprintf(want, sizeof want, left ? "%-*.*f" : "%*.*f", width, precision, v);
  FUZZ_CHECK(m >= 0 && static_cast<std::size_t>(m) < sizeof want);
  FUZZ_CHECK(std::string_view(got, n) == std::string_view(want, static_cast<std::size_t>(m)));
}

void check_exp(double v) {
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_exp(got, v, 8, 11);
  char want[64];
  int m = std::snprintf(want, sizeof want, "%11.8e", v);
  FUZZ_CHECK(std::string_view(got, n) == std::string_view(want, static_cast<std::size_t>(m)));
}

void check_long(std::int32_t v, int width) {
  char got[platform::kFormatMax + 1];
  std::size_t n = platform::format_long(got, v, width);
  char want[32];
  int m = std::snprintf(want, sizeof want, "%*ld", width, static_cast<long>(v));
  FUZZ_CHECK(std::string_view(got, n) == std::string_view(want, static_cast<std::size_t>(m)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double v = 0;
  if (size == sizeof v) {
    std::memcpy(&v, data, sizeof v);
  } else {
    std::string text(reinterpret_cast<const char*>(data), size);
    v = std::strtod(text.c_str(), nullptr);
  }
  // Every pattern a data file writes a real with: %lf, %12.8lf, %-12.8lf, %-7.3lf, %11.8le.
  check_fixed(v, 6, 0, false);
  check_fixed(v, 8, 12, false);
  check_fixed(v, 8, 12, true);
  check_fixed(v, 3, 7, true);
  check_exp(v);
  // The reals that the converter makes: the eccentricity's digits scaled down.
  check_fixed(v * 1.0E-7, 6, 0, false);
  if (size >= 4) {
    std::int32_t l = 0;
    std::memcpy(&l, data, sizeof l);
    check_long(l, 0);
    check_long(l, 2);
  }
  return 0;
}
