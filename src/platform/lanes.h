// Bytes looked at sixteen at a time, in the compiler's vectors: SSE2 on x86-64, plain words
// where a target has none. A search compares a stretch of bytes in one step and asks for the
// first lane that matched.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

constexpr std::size_t kStretch = 16;
__extension__ using stretch = unsigned char __attribute__((vector_size(kStretch)));
__extension__ using lanes = signed char __attribute__((vector_size(kStretch)));

[[gnu::always_inline]] inline stretch load_stretch(const char* p) {
  stretch v;
  std::memcpy(&v, p, kStretch);
  return v;
}

// The place of the first lane set in `found`, or kStretch; and whether any is. On x86-64 the
// lanes' high bits in one instruction, elsewhere the two halves as words: those are built
// everywhere, so that a test holds them to the instruction's.
namespace words {
[[gnu::always_inline]] inline std::size_t first_of(const lanes& found) {
  std::uint64_t half[2];
  std::memcpy(half, &found, sizeof half);
  if (half[0] != 0) return static_cast<std::size_t>(std::countr_zero(half[0])) / 8;
  if (half[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(half[1])) / 8;
  return kStretch;
}
[[gnu::always_inline]] inline bool any(const lanes& found) {
  std::uint64_t half[2];
  std::memcpy(half, &found, sizeof half);
  return (half[0] | half[1]) != 0;
}
// The place of the last lane set in `found`, or kStretch where none is.
[[gnu::always_inline]] inline std::size_t last_of(const lanes& found) {
  std::uint64_t half[2];
  std::memcpy(half, &found, sizeof half);
  if (half[1] != 0) return 15 - static_cast<std::size_t>(std::countl_zero(half[1])) / 8;
  if (half[0] != 0) return 7 - static_cast<std::size_t>(std::countl_zero(half[0])) / 8;
  return kStretch;
}
// How many lanes are set in `found`.
[[gnu::always_inline]] inline std::size_t count_of(const lanes& found) {
  std::uint64_t half[2];
  std::memcpy(half, &found, sizeof half);
  return static_cast<std::size_t>(std::popcount(half[0]) + std::popcount(half[1])) / 8;
}
}  // namespace words

#if defined(__SSE2__)
[[gnu::always_inline]] inline unsigned lane_bits(const lanes& found) {
  return static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(found)));
}
[[gnu::always_inline]] inline std::size_t first_of(const lanes& found) {
  return static_cast<std::size_t>(std::countr_zero(lane_bits(found) | (1u << kStretch)));
}
[[gnu::always_inline]] inline bool any(const lanes& found) { return lane_bits(found) != 0; }
[[gnu::always_inline]] inline std::size_t last_of(const lanes& found) {
  const unsigned bits = lane_bits(found);
  return bits == 0 ? kStretch : static_cast<std::size_t>(31 - std::countl_zero(bits));
}
[[gnu::always_inline]] inline std::size_t count_of(const lanes& found) {
  return static_cast<std::size_t>(std::popcount(lane_bits(found)));
}
#else
using words::any;
using words::count_of;
using words::first_of;
using words::last_of;
#endif

// Copies `n` bytes, most often a few: up to 32 in two moves laid over each other, without a
// call. Nothing past them is written.
[[gnu::always_inline]] inline void copy_few(char* out, const char* p, std::size_t n) {
  if (n > 32) {
    std::memcpy(out, p, n);
  } else if (n >= 16) {
    std::memcpy(out, p, 16);
    std::memcpy(out + n - 16, p + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, p, 8);
    std::memcpy(out + n - 8, p + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, p, 4);
    std::memcpy(out + n - 4, p + n - 4, 4);
  } else if (n > 0) {
    out[0] = p[0];
    out[n / 2] = p[n / 2];
    out[n - 1] = p[n - 1];
  }
}

// The place in `s` of its first `c`, or s.size(): a stretch at a time, the last one laid over
// the one before it, so that no byte outside `s` is read.
[[gnu::always_inline]] inline std::size_t find_in(std::string_view s, char c) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; n - i >= kStretch; i += kStretch) {
    const lanes found = load_stretch(p + i) == static_cast<unsigned char>(c);
    if (any(found)) return i + first_of(found);
  }
  if (n >= kStretch) {
    const lanes found = load_stretch(p + n - kStretch) == static_cast<unsigned char>(c);
    return any(found) ? n - kStretch + first_of(found) : n;
  }
  while (i < n && p[i] != c) ++i;
  return i;
}

// The place in `s` of its last `c`, or std::string_view::npos.
[[gnu::always_inline]] inline std::size_t find_last_in(std::string_view s, char c) {
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= kStretch; n -= kStretch) {
    const lanes found = load_stretch(p + n - kStretch) == static_cast<unsigned char>(c);
    if (any(found)) return n - kStretch + last_of(found);
  }
  while (n > 0) {
    if (p[--n] == c) return n;
  }
  return std::string_view::npos;
}

}  // namespace platform
