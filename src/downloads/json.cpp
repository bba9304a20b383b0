// OMM in JSON, as the catalogues serve it: an array of objects, or one object, a value a key.
// Read by a strict reader of its own (RFC 8259: its grammar, escapes, UTF-8 and numbers), a
// piece at a time, so memory holds one object, never the download. A number is kept as its own
// text, every digit and its sign as written ("-0", "1e400"), for the converter to round or
// refuse as it does a number of any other form.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/download.h"
#include "platform/lanes.h"
#include "platform/utf8.h"

namespace download {
namespace {

// SatNOGS DB's keys of a 3LE set, after the OMM keys: an object that has them is that set.
constexpr int kTle0 = kOmmKeys;
constexpr int kKeys = kOmmKeys + 3;
static_assert(kKeys <= 32, "a bit each in pending_keys_");

int KeyOf(std::string_view key) {
  if (const int k = OmmKeyOf(key); k >= 0) return k;
  if (key.size() == 4 && key.starts_with("tle") && key[3] >= '0' && key[3] <= '2') {
    return kTle0 + (key[3] - '0');
  }
  return -1;
}

// Deeper than any OMM object with values nested in it: `[[[[...` is refused there.
constexpr std::size_t kDeepest = 64;
// The most kept of one key or value: far more than any OMM value. A longer value drops its
// object, as in the other forms; what is passed over is never held, however long.
constexpr std::size_t kLongest = std::size_t{64} * 1024;

// The bytes a string holds as they are: all but the quote, the backslash, control characters
// and the bytes of UTF-8 beyond ASCII.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// Where the run of plain bytes from `p` ends: sixteen at a time, a signed comparison finding
// both the control characters and the bytes above ASCII.
const char* PlainEnd(const char* p, const char* end) {
  using platform::lanes;
  for (; end - p >= static_cast<std::ptrdiff_t>(platform::kStretch); p += platform::kStretch) {
    const platform::stretch v = platform::load_stretch(p);
    const lanes found = (std::bit_cast<lanes>(v) < 0x20) | (v == static_cast<unsigned char>('"')) |
                        (v == static_cast<unsigned char>('\\'));
    if (platform::any(found)) return p + platform::first_of(found);
  }
  while (p < end && kPlain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

class Reader {
 public:
  Reader(Pieces& in, Sink& sink) : in_(in), sink_(sink) {}

  void Read() {
    if (!Value()) return;
    while (!failed_) {
      Blanks();
      if (At() < 0) break;
      if (stack_.empty()) {
        Unexpected("after the end of the download's value");
        break;
      }
      const bool object = stack_.back() == '{';
      if (object && stack_.size() == object_ && At() == ',') QuickMembers();
      if (Closes(object ? '}' : ']')) continue;
      if (At() != ',') {
        Unexpected(object ? "where ',' or '}' belongs" : "where ',' or ']' belongs");
        break;
      }
      Next();
      if (object ? !Member() : !Value()) break;
    }
    if (!failed_ && !stack_.empty()) {
      Fail(stack_.back() == '{' ? "the download ends inside an object"
                                : "the download ends inside an array");
    }
    if (!failed_ && in_.failed()) sink_.broken(line_, "a read error");
  }

 private:
  // The character at hand, or -1 at the end of the download.
  int At() {
    while (at_ == piece_.size()) {
      Flush();  // what is pending lies in the piece that goes
      piece_ = in_.next();
      at_ = 0;
      if (piece_.empty()) return -1;
      line_ = in_.line();
    }
    return static_cast<unsigned char>(piece_[at_]);
  }
  void Next() { ++at_; }

  void Blanks() {
    for (int c = At(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = At()) {
      // The rest of a run of blanks within the piece at once.
      while (++at_ < piece_.size()) {
        const char b = piece_[at_];
        if (b != ' ' && b != '\t' && b != '\n' && b != '\r') break;
      }
    }
  }

  bool Fail(const std::string& why) {
    if (!failed_) sink_.broken(line_, in_.failed() ? "a read error" : "malformed JSON: " + why);
    failed_ = true;
    return false;
  }

  // What is at hand where something else belongs.
  bool Unexpected(std::string_view where) {
    if (At() < 0) return Fail("the download ends " + std::string(where));
    return Fail(Shown() + " " + std::string(where));
  }

  // The character at hand, as a message names it.
  std::string Shown() {
    const int c = At();
    if (c < 0) return "the end of the download";
    if (c == '\'') return "\"'\"";
    std::string shown = "'";
    shown += static_cast<char>(c);
    shown += '\'';
    return shown;
  }

  bool Open(char kind) {
    if (stack_.size() == kDeepest) {
      failed_ = true;
      sink_.broken(line_, "nested deeper than " + std::to_string(kDeepest) + " levels");
      return false;
    }
    stack_.push_back(kind);
    return true;
  }

  void Close() {
    if (stack_.size() == object_) {
      object_ = 0;
      if (too_long_ < 0) {
        if (TleKeys()) {
          Flush();
          // "0 ISS (ZARYA)": the name line of Space-Track's 3LE, as SatNOGS keeps it.
          std::string_view name = trimmed(tle_[0]);
          if (name.starts_with("0 ")) name = trimmed(name.substr(2));
          sink_.tle(name, Line(1), Line(2), fields_.line);
        } else if (sink_.wants(Pending(OBJECT_NAME), Pending(NORAD_CAT_ID))) {
          // Most objects are no configured satellite's: their name and number tell so, and
          // their values read straight from the piece are then never kept.
          Flush();
          sink_.omm(fields_);
        }
        pending_keys_ = 0;
      } else {
        Flush();
        sink_.dropped(fields_.line, fields_.value[OBJECT_NAME], fields_.value[NORAD_CAT_ID],
                      too_long_ < kTle0
                          ? RunsOver(too_long_, kLongest)
                          : "tle" + std::to_string(too_long_ - kTle0) + " runs over " +
                                std::to_string(kLongest) + " characters");
      }
    }
    stack_.pop_back();
  }

  // The object or array open ends here, if `close` is at hand.
  bool Closes(char close) {
    if (At() != static_cast<unsigned char>(close)) return false;
    Next();
    Close();
    return true;
  }

  // Another top level than an array of objects, or one object, is no OMM download.
  bool Refuse(std::string_view what) {
    failed_ = true;
    if (stack_.empty()) {
      sink_.broken(line_, "the download is " + std::string(what) +
                              ", not an OMM object or an array of them");
    } else {
      sink_.broken(line_, "the array holds " + std::string(what) + " where an OMM object belongs");
    }
    return false;
  }

  // One value, after the blanks before it: an object or an array is opened, and its members
  // read by Read; a string, a number or a literal is read whole.
  bool Value() {
    Blanks();
    const int c = At();
    // An object of the top level, or of the top level's array, is an OMM object.
    const bool top = stack_.empty() || (stack_.size() == 1 && object_ == 0);
    if (c == '{') {
      const std::int64_t line = line_;
      Next();
      if (!Open('{')) return false;
      if (top) {
        object_ = stack_.size();
        too_long_ = -1;
        fields_.clear();
        for (std::string& t : tle_) t.clear();
        tle_kept_ = false;
        fields_.line = line;
      }
      Blanks();
      if (Closes('}')) return true;
      if (top && At() == '"' && QuickMembers(true)) return true;
      return Member();
    }
    if (c == '[') {
      if (top && !stack_.empty()) return Refuse("an array");
      Next();
      if (!Open('[')) return false;
      Blanks();
      return Closes(']') || Value();
    }
    // A value of a key of the OMM object that it knows is kept; every other is passed over.
    const bool keep = object_ != 0 && stack_.size() == object_ && key_ >= 0;
    value_.clear();
    bool read = false;
    std::string_view what;
    if (c == '"') {
      what = "a string";
      read = String(keep);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      what = "a number";
      read = Number(keep);
    } else if (c == 't' || c == 'f' || c == 'n') {
      what = c == 'n' ? "null" : "true or false";
      read = Literal(c == 't' ? "true" : c == 'f' ? "false" : "null");
      if (read && object_ == 0) return Refuse(what);
      return read;  // no value: null is none, nor is true or false
    } else {
      return Unexpected("where a value belongs");
    }
    if (!read) return false;
    if (object_ == 0) return Refuse(what);
    if (keep) Keep(key_);
    return true;
  }

  // The OMM object's members from the ',' at hand, as the catalogues write them (a key, then a
  // string without escapes or a number), each read straight from the piece once it is seen to
  // be whole and well-formed. Stops before the ',' of the first member that is otherwise, or
  // that the piece does not hold whole, for the general way to read it, or before the '}'.
  // From the object's first key at hand where `first`; true where it took a member.
  bool QuickMembers(bool first = false) {
    const char* const begin = piece_.data();
    const char* const end = begin + piece_.size();
    const auto blanks = [end](const char* p) {
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
      return p;
    };
    bool took = false;
    for (const char* p = begin + at_; first || *p == ',';) {
      const char* q = first ? p : blanks(p + 1);
      first = false;
      if (q == end || *q != '"') return took;
      const char* key_end = PlainEnd(q + 1, end);
      if (key_end == end || *key_end != '"') return took;
      const std::string_view key(q + 1, static_cast<std::size_t>(key_end - q - 1));
      q = blanks(key_end + 1);
      if (q == end || *q != ':') return took;
      q = blanks(q + 1);
      if (q == end) return took;
      const char* value_end = nullptr;
      std::string_view value;
      if (*q == '"') {
        value_end = PlainEnd(q + 1, end);
        if (value_end == end || *value_end != '"') return took;
        value = {q + 1, static_cast<std::size_t>(value_end - q - 1)};
        ++value_end;
      } else {
        value_end = NumberEnd(q, end);
        if (value_end == nullptr) return took;
        value = {q, static_cast<std::size_t>(value_end - q)};
      }
      const char* next = blanks(value_end);
      if (next == end || (*next != ',' && *next != '}')) return took;
      if (const int k = KeyOf(key); k >= 0) {
        pending_[static_cast<std::size_t>(k)] = value;
        pending_keys_ |= 1u << k;
      }
      at_ = static_cast<std::size_t>(next - begin);
      took = true;
      p = next;
    }
    return took;
  }

  // The values read straight from the piece, kept.
  void Flush() {
    for (int k = 0; pending_keys_ != 0; ++k, pending_keys_ >>= 1) {
      if ((pending_keys_ & 1) != 0) Set(k, pending_[static_cast<std::size_t>(k)]);
    }
  }

  void Set(int key, std::string_view value) {
    if (key < kTle0) {
      fields_.set(key, value);
    } else {
      tle_[static_cast<std::size_t>(key - kTle0)] = value;
      tle_kept_ = true;
    }
  }

  // Whether the object open has a key of a 3LE set, kept or pending.
  bool TleKeys() const { return tle_kept_ || (pending_keys_ >> kTle0) != 0; }

  // Line 1 or 2 of the 3LE set kept, without the blanks after it.
  std::string_view Line(std::size_t i) const {
    std::string_view line = tle_[i];
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
  }

  // The value of `key` as the object's fields would hold it with what is pending kept.
  std::string_view Pending(int key) const {
    if (((pending_keys_ >> key) & 1) != 0) return trimmed(pending_[static_cast<std::size_t>(key)]);
    return fields_.value[key];
  }

  // The end of the number at `p`, well-formed and followed by something within the piece; or
  // null.
  static const char* NumberEnd(const char* p, const char* end) {
    const auto digits = [end](const char* q) {
      while (q < end && *q >= '0' && *q <= '9') ++q;
      return q;
    };
    if (p < end && *p == '-') ++p;
    if (p == end || *p < '0' || *p > '9') return nullptr;
    p = *p == '0' ? p + 1 : digits(p);
    if (p < end && *p == '.') {
      const char* from = p + 1;
      p = digits(from);
      if (p == from) return nullptr;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      const char* from = p;
      p = digits(from);
      if (p == from) return nullptr;
    }
    return p == end ? nullptr : p;
  }

  // A key, its colon and its value.
  bool Member() {
    Blanks();
    if (At() != '"') return Unexpected("where a key belongs");
    const bool ours = stack_.size() == object_;
    value_.clear();
    if (!String(ours)) return false;
    if (ours) key_ = too_long_key_ ? -1 : KeyOf(value_);
    Blanks();
    if (At() != ':') return Unexpected("where ':' belongs");
    Next();
    return Value();
  }

  void Keep(int key) {
    Flush();  // a value kept after them
    if (too_long_key_) {
      if (too_long_ < 0) too_long_ = key;
      return;
    }
    Set(key, value_);
  }

  // Adds to the kept text, up to kLongest.
  void Add(std::string_view text) {
    if (value_.size() + text.size() > kLongest) {
      too_long_key_ = true;
      return;
    }
    value_.append(text);
  }

  // A string, from its opening quote; its text, escapes decoded, into value_ if `keep`.
  bool String(bool keep) {
    too_long_key_ = false;
    Next();
    for (;;) {
      const int c = At();
      if (c < 0) return Fail("the download ends inside a string");
      if (c == '"') {
        Next();
        return true;
      }
      if (c < 0x20) return Fail("a control character inside a string");
      if (c == '\\') {
        Next();
        if (!Escape(keep)) return false;
        continue;
      }
      if (c >= 0x80) {
        if (!Utf8(keep)) return false;
        continue;
      }
      // A run of plain characters within the piece, at once.
      const std::size_t from = at_;
      at_ = static_cast<std::size_t>(PlainEnd(piece_.data() + at_, piece_.data() + piece_.size()) -
                                     piece_.data());
      if (keep) Add(piece_.substr(from, at_ - from));
    }
  }

  int Hex() {
    const int c = At();
    if (c < 0) return -1;
    Next();
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // \uXXXX's four digits, or -1.
  long Code() {
    long code = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = Hex();
      if (h < 0) return -1;
      code = code * 16 + h;
    }
    return code;
  }

  bool Escape(bool keep) {
    const int c = At();
    if (c < 0) return Fail("the download ends inside a string");
    Next();
    char plain = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        plain = static_cast<char>(c);
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return Unicode(keep);
      default:
        return Fail("an escape that JSON has not: a backslash before '" +
                    std::string(1, static_cast<char>(c)) + "'");
    }
    if (keep) Add({&plain, 1});
    return true;
  }

  // \uXXXX, or a pair of them for a character beyond the first 65536, as UTF-8.
  bool Unicode(bool keep) {
    long code = Code();
    if (code < 0) return Fail("a Unicode escape without four hexadecimal digits");
    if (code >= 0xDC00 && code <= 0xDFFF) {
      return Fail("a Unicode escape of a second surrogate without a first");
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      constexpr const char* kAlone = "a Unicode escape of a first surrogate without a second";
      if (At() != '\\') return Fail(kAlone);
      Next();
      if (At() != 'u') return Fail(kAlone);
      Next();
      long low = Code();
      if (low < 0xDC00 || low > 0xDFFF) return Fail(kAlone);
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (!keep) return true;
    char out[4];
    std::size_t n = 0;
    if (code < 0x80) {
      out[n++] = static_cast<char>(code);
    } else if (code < 0x800) {
      out[n++] = static_cast<char>(0xC0 | (code >> 6));
      out[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out[n++] = static_cast<char>(0xE0 | (code >> 12));
      out[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out[n++] = static_cast<char>(0xF0 | (code >> 18));
      out[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    Add({out, n});
    return true;
  }

  // One character of UTF-8 beyond ASCII, whole and well-formed (no overlong form, no
  // surrogate, nothing beyond U+10FFFF).
  bool Utf8(bool keep) {
    const int lead = At();
    const platform::utf8_lead l = platform::lead_of(static_cast<unsigned char>(lead));
    const int more = l.more;
    const int low = l.low;
    const int high = l.high;
    if (more == 0) return Fail("a byte that is no UTF-8 inside a string");
    char bytes[4] = {static_cast<char>(lead)};
    Next();
    for (int i = 1; i <= more; ++i) {
      const int c = At();
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) {
        return Fail("a byte that is no UTF-8 inside a string");
      }
      bytes[i] = static_cast<char>(c);
      Next();
    }
    if (keep) Add({bytes, static_cast<std::size_t>(more + 1)});
    return true;
  }

  // Digits, at least one; each into value_ if `keep`.
  bool Digits(bool keep) {
    int c = At();
    if (c < '0' || c > '9') return false;
    while (c >= '0' && c <= '9') {
      const char d = static_cast<char>(c);
      if (keep) Add({&d, 1});
      Next();
      c = At();
    }
    return true;
  }

  void Take(bool keep) {
    const char c = static_cast<char>(At());
    if (keep) Add({&c, 1});
    Next();
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, then what may follow a value.
  bool Number(bool keep) {
    too_long_key_ = false;
    // A number whole within the piece, as nearly every one is, is looked at once; what is cut
    // by the piece's end, or is no number, is read a character at a time, to say why.
    const char* const from = piece_.data() + at_;
    if (const char* to = NumberEnd(from, piece_.data() + piece_.size()); to != nullptr) {
      const auto n = static_cast<std::size_t>(to - from);
      if (keep) Add({from, n});
      at_ += n;
      return Ends("a number");
    }
    if (At() == '-') Take(keep);
    if (At() == '0') {
      Take(keep);
    } else if (!Digits(keep)) {
      return Fail("a number without digits");
    }
    if (At() == '.') {
      Take(keep);
      if (!Digits(keep)) return Fail("a number without digits after its point");
    }
    if (At() == 'e' || At() == 'E') {
      Take(keep);
      if (At() == '+' || At() == '-') Take(keep);
      if (!Digits(keep)) return Fail("a number without digits in its exponent");
    }
    return Ends("a number");
  }

  bool Literal(std::string_view word) {
    for (char w : word) {
      if (At() != static_cast<unsigned char>(w)) {
        return Fail("a word that is not true, false or null");
      }
      Next();
    }
    return Ends(word);
  }

  // A number or a word ends where a value may end.
  bool Ends(std::string_view what) {
    const int c = At();
    if (c < 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ']' ||
        c == '}') {
      return true;
    }
    return Unexpected("right after " + std::string(what));
  }

  Pieces& in_;
  Sink& sink_;
  std::string_view piece_;
  std::size_t at_ = 0;
  std::int64_t line_ = 1;
  bool failed_ = false;
  std::vector<char> stack_;  // '{' and '[' open, the outermost first
  std::size_t object_ = 0;   // the depth of the OMM object open, or 0
  int key_ = -1;             // the key of the value to come, or -1 for one passed over
  OmmFields fields_;
  // Values read straight from the piece, not yet in fields_: each key's last, where it stands,
  // and the keys that have one, a bit each.
  std::array<std::string_view, kKeys> pending_{};
  std::uint32_t pending_keys_ = 0;
  std::string value_;               // the key or value being read, where it is kept
  bool too_long_key_ = false;       // the string or number being read runs over kLongest
  int too_long_ = -1;               // the first key of this object whose value ran over kLongest
  std::array<std::string, 3> tle_;  // tle0, tle1 and tle2, where the object has them
  bool tle_kept_ = false;           // a value of them is kept in tle_
};

}  // namespace

void ReadJson(Pieces& in, Sink& sink) { Reader(in, sink).Read(); }

}  // namespace download
