// UTF-8 as RFC 3629 has it: what the first byte of a character says of the bytes after it.
#pragma once

namespace platform {

// For a lead byte: how many continuation bytes follow it (0 for a byte that begins no
// character of two or more bytes), and the range of the first of them, which shuts out
// overlong forms, surrogates and what lies beyond U+10FFFF. The others are 0x80 to 0xBF.
struct utf8_lead {
  int more = 0;
  unsigned char low = 0x80, high = 0xBF;
};
constexpr utf8_lead lead_of(unsigned char lead) {
  utf8_lead l;
  if (lead >= 0xC2 && lead <= 0xDF) {
    l.more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    l.more = 2;
    if (lead == 0xE0) l.low = 0xA0;
    if (lead == 0xED) l.high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    l.more = 3;
    if (lead == 0xF0) l.low = 0x90;
    if (lead == 0xF4) l.high = 0x8F;
  }
  return l;
}

}  // namespace platform
