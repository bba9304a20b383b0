// Bytes looked at sixteen at a time, in the compiler's vectors: SSE2 on x86-64, plain words
// where a target has none. A search compares a stretch of bytes in one step and asks for the
// first lane that matched.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
// lanes' high bits in one instruction, elsewhere the two halves as words.
#if defined(__SSE2__)
[[gnu::always_inline]] inline unsigned lane_bits(const lanes& found) {
  return static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(found)));
}
[[gnu::always_inline]] inline std::size_t first_of(const lanes& found) {
  return static_cast<std::size_t>(std::countr_zero(lane_bits(found) | (1u << kStretch)));
}
[[gnu::always_inline]] inline bool any(const lanes& found) { return lane_bits(found) != 0; }
#else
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
#endif

}  // namespace platform
