#include "platform/console.h"

#include "platform/utf8.h"

namespace platform {

namespace {

constexpr std::size_t kGatherBlock = std::size_t{64} * 1024;

void hand_over(console& con) {
  (void)std::fwrite(con.gathered.data(), 1, con.gathered.size(), con.out);
  con.gathered.clear();
}

}  // namespace

void print(console& con, std::string_view text) {
  if (!con.gather) {
    (void)std::fwrite(text.data(), 1, text.size(), con.out);
    return;
  }
  if (con.gathered.capacity() < kGatherBlock) con.gathered.reserve(kGatherBlock);
  con.gathered.append(text);
  if (con.gathered.size() >= kGatherBlock) hand_over(con);
}

void flush(console& con) {
  if (!con.gathered.empty()) hand_over(con);
  (void)std::fflush(con.out);
}

std::string shown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    // C0 controls but the line end, DEL, and the C1 controls, which some terminals take
    // from a single byte as they do from ESC and a letter.
    bool control = (c < 0x20 && ch != '\n') || c == 0x7F || (c >= 0x80 && c <= 0x9F);
    if (ch == '\\') {
      out += "\\\\";
    } else if (control) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 character of two or more bytes at `at`, or 0.
std::size_t CharacterAt(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  const utf8_lead l = lead_of(lead);
  if (l.more == 0) return 0;
  const auto n = static_cast<std::size_t>(l.more) + 1;
  const unsigned char low = l.low;
  const unsigned char high = l.high;
  if (at + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char c = byte(at + i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  // U+0080 to U+009F, the C1 controls as characters.
  if (lead == 0xC2 && byte(at + 1) <= 0x9F) return 0;
  return n;
}

}  // namespace

std::string shown_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) >= 0x80) {
      if (std::size_t n = CharacterAt(bytes, at); n > 0) {
        out.append(bytes.substr(at, n));
        at += n;
        continue;
      }
      // A byte of no character, or the first of a C1 control: each of its bytes shown.
      const std::size_t n = static_cast<unsigned char>(bytes[at]) == 0xC2 &&
                                    at + 1 < bytes.size() &&
                                    static_cast<unsigned char>(bytes[at + 1]) <= 0x9F &&
                                    static_cast<unsigned char>(bytes[at + 1]) >= 0x80
                                ? 2
                                : 1;
      static constexpr char kHex[] = "0123456789abcdef";
      for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(bytes[at + i]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
      at += n;
      continue;
    }
    out += shown(bytes.substr(at, 1));
    ++at;
  }
  return out;
}

void print_from_file(console& con, std::string_view text) {
  if (is_terminal(con)) {
    print(con, shown(text));
  } else {
    print(con, text);
  }
}

}  // namespace platform
