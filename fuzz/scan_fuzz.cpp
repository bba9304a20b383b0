// Fuzzes the scanner with every pattern the program reads with, over arbitrary line bytes:
// the count it returns, the values it stores, and that nothing after the first conversion that
// fails is touched, all held against the model in reference.h.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "elements/elements.h"
#include "harness.h"
#include "platform/scan.h"
#include "reference.h"

namespace {

template <typename T>
bool same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every target starts as this pattern of bytes, so that an untouched one is known bit for bit.
template <typename T>
void poison(T& target) {
  std::memset(&target, 0x5A, sizeof target);
}

void check_long(const char* line, const char* model) {
  std::uint32_t got;
  poison(got);
  std::uint32_t want = got;
  int n = platform::scan(line, "%ld", got);
  std::int32_t v = 0;
  bool ok = ref::long_conv(model, 0, v);
  if (ok) want = static_cast<std::uint32_t>(v);
  FUZZ_CHECK(n == (ok ? 1 : 0));
  FUZZ_CHECK(got == want);
}

void check_real(const char* line, const char* model) {
  double got;
  poison(got);
  double want = got;
  int n = platform::scan(line, "%lf", got);
  bool ok = ref::real_conv(model, 0, want);
  FUZZ_CHECK(n == (ok ? 1 : 0));
  FUZZ_CHECK(same(got, want));  // bit for bit: the sign of a zero counts
}

void check_name(const char* line, const char* model) {
  char got[14];  // as the loader's `name`
  std::memset(got, 'Z', sizeof got - 1);
  got[sizeof got - 1] = '\0';
  char before[sizeof got];
  std::memcpy(before, got, sizeof got);
  int n = platform::scan(line, "%13s", got);
  std::string want;
  bool ok = ref::string_conv(model, 13, want, sizeof got);
  FUZZ_CHECK(n == (ok ? 1 : 0));
  if (ok) {
    FUZZ_CHECK(std::memchr(got, '\0', sizeof got) != nullptr);
    FUZZ_CHECK(want == got);
  } else {
    FUZZ_CHECK(std::memcmp(got, before, sizeof got) == 0);
  }
}

void check_line_number(const char* line, const char* model) {
  std::int16_t got = 7;  // as a LineNum that the previous check left
  int n = platform::scan(line, "%1d", got);
  std::int32_t v = 0;
  bool ok = ref::long_conv(model, 1, v);
  FUZZ_CHECK(n == (ok ? 1 : 0));
  FUZZ_CHECK(got == (ok ? v : 7));
  FUZZ_CHECK(!ok || (v >= 0 && v <= 9));
}

// "%*2c%5ld%*11c%2ld%12lf%11lf%*21c%5ld", the catalogue number possibly Alpha-5.
int model_line1(const char* p, WorkingFields& w) {
  std::int32_t l = 0;
  if (!ref::chars_conv(p, 2) || !ref::catalogue_conv(p, l)) return 0;
  w.SatNum = static_cast<std::uint32_t>(l);
  if (!ref::chars_conv(p, 11) || !ref::long_conv(p, 2, l)) return 1;
  w.EpochYear = static_cast<std::uint32_t>(l);
  if (!ref::real_conv(p, 12, w.EpochDay)) return 2;
  if (!ref::real_conv(p, 11, w.DecayRate)) return 3;
  if (!ref::chars_conv(p, 21) || !ref::long_conv(p, 5, l)) return 4;
  w.ElementSet = static_cast<std::uint32_t>(l);
  return 5;
}

// "%*8c%8lf%8lf%7lf%8lf%8lf%11lf%6ld"
int model_line2(const char* p, WorkingFields& w) {
  if (!ref::chars_conv(p, 8) || !ref::real_conv(p, 8, w.Inclination)) return 0;
  if (!ref::real_conv(p, 8, w.RAAN)) return 1;
  if (!ref::real_conv(p, 7, w.Eccentricity)) return 2;
  if (!ref::real_conv(p, 8, w.ArgPerigee)) return 3;
  if (!ref::real_conv(p, 8, w.MeanAnomaly)) return 4;
  if (!ref::real_conv(p, 11, w.MeanMotion)) return 5;
  std::int32_t l = 0;
  if (!ref::long_conv(p, 6, l)) return 6;
  w.EpochRev = static_cast<std::uint32_t>(l);
  return 7;
}

// The whole set of working fields is compared, so a store into any field the pattern does not
// name shows as well as a store past the first failure.
void check_elements(const char* line, const char* model) {
  WorkingFields got, want;
  poison(got);
  poison(want);
  int n1 = DecodeLine1(line, got);
  int m1 = model_line1(model, want);
  FUZZ_CHECK(n1 >= 0 && n1 <= 5);
  FUZZ_CHECK(n1 == m1);
  FUZZ_CHECK(same(got, want));

  int n2 = DecodeLine2(line, got);
  int m2 = model_line2(model, want);
  FUZZ_CHECK(n2 >= 0 && n2 <= 7);
  FUZZ_CHECK(n2 == m2);
  FUZZ_CHECK(same(got, want));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The line as the program holds it, NUL bytes and all, and what a C string of it is: its
  // bytes up to the first NUL in a buffer of exactly that size, so reading on past the
  // terminator shows under AddressSanitizer, and so does a result that the later bytes change.
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  std::size_t len = std::strlen(line.data());
  std::vector<char> model(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(len) + 1);

  for (const char* text :
       {static_cast<const char*>(model.data()), static_cast<const char*>(line.data())}) {
    check_long(text, model.data());
    check_real(text, model.data());
    check_name(text, model.data());
    check_line_number(text, model.data());
    check_elements(text, model.data());
  }
  return 0;
}
