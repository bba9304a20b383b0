#include "platform/console.h"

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

void print_from_file(console& con, std::string_view text) {
  if (is_terminal(con)) {
    print(con, shown(text));
  } else {
    print(con, text);
  }
}

}  // namespace platform
