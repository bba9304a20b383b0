// printf-style writing of the conversions the data files and the console use. Each function
// writes into `out`, which holds at least kFormatMax characters, and returns the length written;
// no terminator is added.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Room for any 64-bit real in fixed notation with eight decimals, its sign and its padding.
inline constexpr std::size_t kFormatMax = 352;

std::size_t format_long(char* out, std::int32_t value, int width = 0);           // %ld %2ld
std::size_t format_fixed(char* out, double value, int precision, int width = 0,  // %lf %12.8lf
                         bool left = false);                                     // %-7.3lf
std::size_t format_exp(char* out, double value, int precision, int width = 0);   // %11.8le
std::size_t format_string(char* out, const char* text, int width = 0);           // %s %13s
// (format_string copies at most kFormatMax - 1 characters of `text`)

}  // namespace platform
