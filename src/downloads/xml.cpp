// OMM in XML (CCSDS NDM/XML): an <ndm> holding <omm> elements, or one <omm>. A value is the
// text of the element named by its key, wherever it stands inside its <omm>.
//
// Two readers share what is made of the elements (`Objects`). The catalogues' documents, in
// UTF-8 and without a document type declaration, are checked and read by a scanner of our own,
// byte by byte but with no call per element; a document with a DTD (which may declare
// entities) or in another encoding is handed to expat from its first byte. Either way memory
// holds one object, never the download, and a document that is not well-formed is refused at
// the first fault, with expat's words for it.
#include <expat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/download.h"
#include "downloads/held.h"
#include "platform/lanes.h"

namespace download {
namespace {

// Far deeper than an OMM document goes; expat keeps each open element, so `<a><a><a>...`
// would otherwise cost memory in step with the download.
constexpr int kDeepest = 64;
// The most text kept for one value, blanks at its ends aside: far more than any OMM value.
// A longer value is refused with its object, never cut into another number.
constexpr std::size_t kLongest = std::size_t{64} * 1024;
// The most of one tag, comment, CDATA section or instruction held while its end is awaited,
// and of a document's opening before its root, kept in case expat must read it.
constexpr std::size_t kMarkup = std::size_t{1024} * 1024;

constexpr std::string_view kBlanks = " \t\n";

// The name without its namespace prefix: "ndm:OBJECT_NAME" is OBJECT_NAME.
std::string_view LocalName(std::string_view name) {
  if (std::memchr(name.data(), ':', name.size()) == nullptr) return name;
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whether the bytes at `p` begin with `name` (which `p` has room for): in words laid over each
// other, without a call, as an end tag is told from the start tag's name.
bool SameBytes(const char* p, std::string_view name) {
  const auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  const auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  const char* q = name.data();
  const std::size_t n = name.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (word(p + i) != word(q + i)) return false;
    }
    return word(p + n - 8) == word(q + n - 8);
  }
  if (n >= 4) return half(p) == half(q) && half(p + n - 4) == half(q + n - 4);
  return name == std::string_view(p, n);
}

// The objects that the elements make, whichever reader found them.
class Objects {
 public:
  explicit Objects(Sink& sink) : sink_(sink) {}

  // False where the document is refused at this element, and why() says why; `line()`
  // tells where the element begins.
  template <typename Line>
  bool Start(std::string_view name, Line line, bool prefixed = true) {
    if (++depth_ > kDeepest) {
      why_ = "nested deeper than " + std::to_string(kDeepest) + " elements";
      return false;
    }
    if (leaf_ != 0) return true;  // inside a value: its text is the value's no more
    std::string_view local = prefixed ? LocalName(name) : name;
    if (object_ != 0) {
      key_ = OmmKeyOf(local);
      if (key_ >= 0) {
        leaf_ = depth_;
        text_.clear();
        over_ = false;
      }
    } else if (depth_ == 1 && local != "ndm" && local != "omm") {
      why_ = "not an OMM document: its root is <" + std::string(name) + ">";
      return false;
    } else if (local == "omm") {
      object_ = depth_;
      held_.clear();
      line_ = line();
      too_long_ = -1;
    }
    return true;
  }
  const std::string& why() const { return why_; }

  // The text directly inside the element open now is wanted: it is a value.
  bool wants_text() const { return leaf_ != 0 && leaf_ == depth_; }

  void Text(std::string_view text) {
    if (!wants_text()) return;
    if (text_.empty()) {
      std::size_t from = text.find_first_not_of(kBlanks);
      text.remove_prefix(from == std::string_view::npos ? text.size() : from);
    }
    std::size_t room = kLongest - text_.size();
    if (text.size() > room) {
      // Blanks after the value are no part of it, however many.
      if (text.find_first_not_of(kBlanks, room) != std::string_view::npos) over_ = true;
      text = text.substr(0, room);
    }
    text_.append(text);
  }

  void End() {
    if (depth_ == leaf_) {
      leaf_ = 0;
      if (over_) {
        if (too_long_ < 0) too_long_ = key_;
      } else {
        // A value laid out on lines of its own ends in a line end, which set() would keep.
        std::string_view value(text_);
        held_.set(key_, value.substr(0, value.find_last_not_of(kBlanks) + 1));
      }
    } else if (depth_ == object_) {
      object_ = 0;
      const std::string_view name = held_.value(OBJECT_NAME);
      const std::string_view number = held_.value(NORAD_CAT_ID);
      if (too_long_ >= 0) {
        sink_.dropped(line_, name, number, RunsOver(too_long_, kLongest));
      } else if (sink_.wants(name, number)) {
        held_.put_in(fields_);
        fields_.line = line_;
        sink_.omm(fields_);
      }
    }
    --depth_;
  }

 private:
  Sink& sink_;
  HeldValues held_;        // of the object being read
  OmmFields fields_;       // of one the sink wants
  std::int64_t line_ = 0;  // where it begins
  std::string text_;       // of the value being read
  std::string why_;
  int depth_ = 0;   // elements open
  int object_ = 0;  // the depth of the <omm> open, or 0
  int leaf_ = 0;    // the depth of the element whose text is the value of `key_`, or 0
  int key_ = -1;
  int too_long_ = -1;  // the first key of this object whose value ran over kLongest
  bool over_ = false;  // the value being read runs over kLongest
};

// ---- expat, for what the scanner leaves to it --------------------------------------------

struct FreeParser {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

class ExpatReader {
 public:
  ExpatReader(XML_Parser parser, Sink& sink, std::int64_t first_line)
      : parser_(parser), sink_(sink), objects_(sink), first_line_(first_line) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &ExpatReader::OnStart, &ExpatReader::OnEnd);
    XML_SetCharacterDataHandler(parser, &ExpatReader::OnText);
  }

  // False when the document cannot be read on; what went wrong has been handed to the sink.
  bool Feed(std::string_view bytes, bool last) {
    XML_Status status = XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), last);
    // What the sink threw went past expat, which is C, only as far as here.
    if (thrown_) std::rethrow_exception(thrown_);
    if (status == XML_STATUS_OK) return true;
    if (!stopped_) {
      sink_.broken(Line(),
                   std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(parser_)));
    }
    return false;
  }

 private:
  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char**) {
    auto& r = *static_cast<ExpatReader*>(self);
    r.Guarded([&] {
      if (!r.objects_.Start(name, [&r] { return r.Line(); })) {
        r.sink_.broken(r.Line(), r.objects_.why());
        r.Stop();
      }
    });
  }
  static void XMLCALL OnEnd(void* self, const XML_Char*) {
    auto& r = *static_cast<ExpatReader*>(self);
    r.Guarded([&] { r.objects_.End(); });
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int len) {
    auto& r = *static_cast<ExpatReader*>(self);
    r.Guarded([&] { r.objects_.Text(std::string_view(text, static_cast<std::size_t>(len))); });
  }

  // Expat may still call after it was stopped; by then the download has been given up.
  template <typename Step>
  void Guarded(Step step) {
    if (stopped_) return;
    try {
      step();
    } catch (...) {
      thrown_ = std::current_exception();
      Stop();
    }
  }

  std::int64_t Line() const {
    return first_line_ - 1 + static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_));
  }

  void Stop() {
    stopped_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  XML_Parser parser_;
  Sink& sink_;
  Objects objects_;
  std::int64_t first_line_;  // of the download, where expat's line 1 is
  std::exception_ptr thrown_;
  bool stopped_ = false;
};

// Hands expat `opening`, what was read of the document already, then the rest of `in`.
void ReadWithExpat(std::string_view opening, std::int64_t first_line, Pieces& in, Sink& sink) {
  // Without namespace processing: a prefix is dropped from each name, declared or not. Expat
  // loads no external entity without a handler for them, and none is set; its guard against
  // entities that expand without bound stays as it is.
  std::unique_ptr<XML_ParserStruct, FreeParser> parser(XML_ParserCreate(nullptr));
  if (!parser) {
    sink.broken(in.line(), "no memory for the XML parser");
    return;
  }
  ExpatReader reader(parser.get(), sink, first_line);
  std::string_view piece = opening;
  for (;;) {
    if (piece.empty() && in.failed()) {
      sink.broken(in.line(), "a read error");
      return;
    }
    if (!reader.Feed(piece, piece.empty()) || piece.empty()) return;
    piece = in.next();
  }
}

// ---- the scanner -------------------------------------------------------------------------

// Expat's words for what it refuses, so that both readers say the same.
const char* const kInvalid = "not well-formed (invalid token)";
const char* const kUnclosed = "unclosed token";
const char* const kJunk = "junk after document element";
const char* const kForeignName =
    "a name holds a character other than ASCII letters, digits and _:.-";

// What a byte is to text between tags.
enum Kind : std::uint8_t { plain, line_end, special, invalid };

constexpr std::array<Kind, 256> TextKinds() {
  std::array<Kind, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    Kind k = plain;
    if (c < 0x20) k = c == '\t' ? plain : c == '\n' ? line_end : invalid;
    if (c == '<' || c == '&' || c == ']' || c >= 0x80) k = special;
    kinds[static_cast<std::size_t>(c)] = k;
  }
  return kinds;
}
constexpr std::array<Kind, 256> kText = TextKinds();

// What a byte is to a name: 1 may begin one, 2 may follow. Names are taken in ASCII only, as
// every OMM document writes them; expat's tables of other letters are not repeated here.
constexpr std::array<std::uint8_t, 256> NameKinds() {
  std::array<std::uint8_t, 256> kinds{};
  for (int c = 0; c < 0x80; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    const bool follows = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    kinds[static_cast<std::size_t>(c)] = start ? 1 : follows ? 2 : 0;
  }
  return kinds;
}
constexpr std::array<std::uint8_t, 256> kName = NameKinds();

bool NameStart(unsigned char c) { return kName[c] == 1; }
bool NameChar(unsigned char c) { return kName[c] != 0; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The length of the UTF-8 character at `s[i]` (of two bytes or more) that XML takes, 0 for
// one it does not, or -1 where the text ends before the character does.
int Utf8Char(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = at(0);
  int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  // As expat: too few bytes left for the character is a cut, whatever they are.
  if (i + static_cast<std::size_t>(n) > s.size()) return -1;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c == 0xE0) low = 0xA0;
  if (c == 0xED) high = 0x9F;  // no surrogates
  if (c == 0xF0) low = 0x90;
  if (c == 0xF4) high = 0x8F;
  for (int k = 1; k < n; ++k) {
    const unsigned char b = at(static_cast<std::size_t>(k));
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
  }
  // U+FFFE and U+FFFF are no characters.
  if (c == 0xEF && at(1) == 0xBF && at(2) >= 0xBE) return 0;
  return n;
}

// The length of the character at `s[i]` that XML takes (a plain byte is one), 0 for one it
// does not, or -1 where the text ends before the character does.
int XmlCharAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return kText[c] == invalid ? 0 : 1;
  return Utf8Char(s, i);
}

void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool XmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Reads the document in the pieces that `in` gives, holding back only a construct cut by a
// piece's end (a tag, a reference, a character) until the next piece completes it.
class Scanner {
 public:
  Scanner(Pieces& in, Sink& sink) : in_(in), sink_(sink), objects_(sink) {}

  void Read() {
    std::string_view piece = in_.next();
    // An XML declaration must open the document, but servers often send a blank line first.
    while (!piece.empty() && piece.find_first_not_of(kBlanks) == std::string_view::npos) {
      piece = in_.next();
    }
    if (!piece.empty()) piece.remove_prefix(piece.find_first_not_of(kBlanks));
    first_line_ = line_ = in_.line();
    // UTF-16, with its byte-order mark or told by a NUL byte in the first two: expat's.
    if (piece.size() >= 2 && (piece[0] == '\0' || piece[1] == '\0' ||
                              piece.starts_with("\xFF\xFE") || piece.starts_with("\xFE\xFF"))) {
      ReadWithExpat(std::string(piece), first_line_, in_, sink_);
      return;
    }
    for (;;) {
      const bool last = piece.empty();
      if (last && in_.failed()) {
        sink_.broken(in_.line(), "a read error");
        return;
      }
      std::string_view data = piece;
      one_piece_ = held_.empty();
      if (!one_piece_) {
        held_.append(piece);
        data = held_;
      }
      mark_ = 0;
      foreign_ = std::string_view::npos;
      const std::size_t used = Scan(data, last);
      if (stop_ == Stop::none && last) Finish(data, used);
      if (stop_ == Stop::refused) return;
      if (stop_ == Stop::to_expat) {
        std::string opening = std::move(opening_);
        opening.append(data);
        ReadWithExpat(opening, first_line_, in_, sink_);
        return;
      }
      if (last) return;
      Keep(data);
      if (data.size() - used > kMarkup) {
        Refuse(data, used, "markup runs over 1048576 characters");
        return;
      }
      LineOf(data, used);
      if (where_ == Where::opening) Open(data.substr(0, used));
      if (held_.empty()) {
        held_.assign(data.substr(used));
      } else {
        held_.erase(0, used);
      }
      piece = in_.next();
    }
  }

 private:
  enum class Where { opening, inside, after };
  enum class Stop { none, refused, to_expat };

  // The line of data[i]; each call's `i` at least the one before.
  std::int64_t LineOf(std::string_view data, std::size_t i) {
    if (one_piece_) {
      // A piece is a line or a part of one: its only line end can be its last byte.
      if (mark_ < i && i == data.size() && data.back() == '\n') ++line_;
      mark_ = i;
      return line_;
    }
    for (const char* p = data.data() + mark_; p < data.data() + i; ++line_) {
      p = static_cast<const char*>(
          std::memchr(p, '\n', static_cast<std::size_t>(data.data() + i - p)));
      if (p == nullptr) break;
      ++p;
    }
    mark_ = i;
    return line_;
  }

  // Returns npos, to stop the scan, after handing the sink why.
  std::size_t Refuse(std::string_view data, std::size_t at, const std::string& why) {
    sink_.broken(LineOf(data, at), why);
    stop_ = Stop::refused;
    return std::string_view::npos;
  }
  // What is not well-formed. Before the root, expat reads the document from its start, to say
  // what and where in its own words (no object has come yet).
  std::size_t Malformed(std::string_view data, std::size_t at, const char* why) {
    if (where_ == Where::opening && !long_opening_) {
      stop_ = Stop::to_expat;
      return std::string_view::npos;
    }
    if (at == foreign_) why = kForeignName;
    return Refuse(data, at, std::string("malformed XML: ") + why);
  }

  // The names of open elements that lie in `data`, copied before it goes.
  void Keep(std::string_view data) {
    for (std::size_t d = 0; d < static_cast<std::size_t>(depth_); ++d) {
      if (open_[d].data() >= data.data() && open_[d].data() < data.data() + data.size()) {
        kept_[d].assign(open_[d]);
        open_[d] = kept_[d];
      }
    }
  }

  // What was read before the root, kept while expat may yet be needed.
  void Open(std::string_view bytes) {
    if (opening_.size() + bytes.size() <= kMarkup) {
      opening_.append(bytes);
    } else {
      long_opening_ = true;
    }
  }

  void Finish(std::string_view data, std::size_t used) {
    if (used == std::string_view::npos) return;
    if (used < data.size()) {
      Malformed(data, used, (data[used] & 0x80) != 0 ? "partial character" : kUnclosed);
    } else if (where_ != Where::after) {
      Malformed(data, data.size(), "no element found");
    }
  }

  // Scans `data` from its start, which is never inside a construct; returns how far it got:
  // to its end, or to the start of a construct that it does not hold whole (all of which is
  // then left unread, for the next piece to complete), or npos where the scan stops.
  std::size_t Scan(std::string_view data, bool last) {
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
      std::size_t run = i;
      i = TextEnd(data, i);
      if (i > run) {
        if (!TextRun(data, run, i)) return std::string_view::npos;
        if (i == n) break;
      }
      const auto c = static_cast<unsigned char>(data[i]);
      std::size_t next = 0;
      if (c == '<') {
        next = Markup(data, i, last);
      } else if (c == '&') {
        next = Reference(data, i, last);
      } else if (c == ']') {
        if (data.substr(i, 3) == "]]>") return Malformed(data, i, kInvalid);
        if (!last && n - i < 3 && std::string_view("]]>").starts_with(data.substr(i))) return i;
        next = i + 1;
        if (!TextRun(data, i, next)) return std::string_view::npos;
      } else if (c >= 0x80) {
        int len = Utf8Char(data, i);
        if (len < 0) return i;
        if (len == 0) return Malformed(data, i, kInvalid);
        next = i + static_cast<std::size_t>(len);
        if (!TextRun(data, i, next)) return std::string_view::npos;
      } else {
        return Malformed(data, i, kInvalid);
      }
      if (next == std::string_view::npos || next == i) return next;
      i = next;
    }
    return i;
  }

  // The end of the text from data[i]: its plain bytes and line ends, sixteen at a time.
  static std::size_t TextEnd(std::string_view data, std::size_t i) {
    using platform::lanes;
    const std::size_t n = data.size();
    for (; n - i >= platform::kStretch; i += platform::kStretch) {
      const platform::stretch v = platform::load_stretch(data.data() + i);
      // A signed comparison finds the control characters and the bytes above ASCII at once.
      const lanes stop =
          ((std::bit_cast<lanes>(v) < 0x20) & (v != static_cast<unsigned char>('\t')) &
           (v != static_cast<unsigned char>('\n'))) |
          (v == static_cast<unsigned char>('<')) | (v == static_cast<unsigned char>('&')) |
          (v == static_cast<unsigned char>(']'));
      if (platform::any(stop)) return i + platform::first_of(stop);
    }
    while (i < n && kText[static_cast<unsigned char>(data[i])] <= line_end) ++i;
    return i;
  }

  // Plain text from..to: a value's, if one is read; blanks only, outside the root.
  bool TextRun(std::string_view data, std::size_t from, std::size_t to) {
    if (where_ == Where::inside) {
      objects_.Text(data.substr(from, to - from));
      return true;
    }
    for (std::size_t k = from; k < to; ++k) {
      if (!Blank(data[k])) {
        Malformed(data, k, where_ == Where::after ? kJunk : kInvalid);
        return false;
      }
    }
    return true;
  }

  // A reference at data[i] ('&'): returns where the text goes on, i where the reference is
  // not held whole yet, or npos.
  std::size_t Reference(std::string_view data, std::size_t i, bool last) {
    if (where_ != Where::inside) return Malformed(data, i, kInvalid);
    std::string decoded;
    std::size_t end = ReadReference(data, i, last, decoded);
    if (end == std::string_view::npos || end == i) return end;
    objects_.Text(decoded);
    return end;
  }

  // The reference at data[i], decoded into `out`; returns its end, i where it is not held
  // whole, or npos after refusing it.
  std::size_t ReadReference(std::string_view data, std::size_t i, bool last, std::string& out,
                            bool in_tag = false) {
    const std::size_t n = data.size();
    std::size_t k = i + 1;
    if (k < n && data[k] == '#') {
      ++k;
      const bool hex = k < n && data[k] == 'x';
      if (hex) ++k;
      std::uint32_t code = 0;
      const std::size_t digits = k;
      for (; k < n; ++k) {
        const char d = data[k];
        std::uint32_t v = 0;
        if (d >= '0' && d <= '9') {
          v = static_cast<std::uint32_t>(d - '0');
        } else if (hex && ((d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F'))) {
          v = static_cast<std::uint32_t>((d | 0x20) - 'a' + 10);
        } else {
          break;
        }
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + v, 0x110000);
      }
      if (k == n) return last ? Malformed(data, i, kUnclosed) : i;
      if (k == digits || data[k] != ';') return Malformed(data, k, kInvalid);
      if (!XmlChar(code)) {
        return Fault(data, i, "reference to invalid character number", in_tag, k + 1);
      }
      AppendUtf8(code, out);
      return k + 1;
    }
    // An entity's name in other characters than ASCII is said to be one, as a tag's is.
    if (k < n && !NameStart(static_cast<unsigned char>(data[k]))) {
      return Malformed(data, Ended(data, k), kInvalid);
    }
    while (k < n && NameChar(static_cast<unsigned char>(data[k]))) ++k;
    if (k == n) return last ? Malformed(data, i, kUnclosed) : i;
    if (data[k] != ';') return Malformed(data, Ended(data, k), kInvalid);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    const std::string_view name = data.substr(i + 1, k - i - 1);
    for (const auto& [entity, c] : kEntities) {
      if (name == entity) {
        out += c;
        return k + 1;
      }
    }
    // Expat says this one of a tag at the tag's start.
    return Fault(data, in_tag ? tag_at_ : i, "undefined entity", in_tag, k + 1);
  }

  // A fault that expat finds in a tag only once it has read the whole tag: the first of them
  // is kept until then, and `next` is where the reading goes on meanwhile.
  std::size_t Fault(std::string_view data, std::size_t at, const char* why, bool in_tag,
                    std::size_t next) {
    if (!in_tag) return Malformed(data, at, why);
    if (tag_fault_ == nullptr) {
      tag_fault_ = why;
      tag_fault_at_ = at;
    }
    return next;
  }

  // Characters of a comment, an instruction or CDATA: checked, as text's are.
  // A character cut at `to` is no fault where `to` is the data's end: the next piece has the
  // rest. Faults are found as expat finds them, before the construct's end is.
  std::size_t Chars(std::string_view data, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to;) {
      const int len = XmlCharAt(data.substr(0, to), k);
      if (len < 0 && to == data.size()) return to;
      if (len <= 0) return Malformed(data, k, kInvalid);
      k += static_cast<std::size_t>(len);
    }
    return to;
  }

  // Markup at data[i] ('<'): returns where the text goes on, i where it is not held whole
  // yet, or npos.
  std::size_t Markup(std::string_view data, std::size_t i, bool last) {
    const std::string_view rest = data.substr(i);
    const auto unheld = [&] { return last ? Malformed(data, i, kUnclosed) : i; };
    if (rest.size() < 2) return unheld();
    if (rest[1] == '/') return EndTag(data, i, last);
    if (rest[1] == '?') return Instruction(data, i, last);
    if (rest[1] != '!') return StartTag(data, i, last);
    if (rest.size() < 4 && std::string_view("<!--").starts_with(rest)) return unheld();
    if (rest.starts_with("<!--")) {
      const std::size_t dashes = std::min(rest.find("--", 4), rest.size());
      if (Chars(data, i + 4, i + dashes) == std::string_view::npos) return std::string_view::npos;
      if (dashes + 2 >= rest.size()) return unheld();
      if (rest[dashes + 2] != '>') return Malformed(data, i + dashes + 2, kInvalid);
      return i + dashes + 3;
    }
    if (rest.size() < 9 && (std::string_view("<![CDATA[").starts_with(rest) ||
                            std::string_view("<!DOCTYPE").starts_with(rest))) {
      return unheld();
    }
    if (rest.starts_with("<![CDATA[")) {
      if (where_ != Where::inside) {
        return Malformed(data, i, where_ == Where::after ? kJunk : "syntax error");
      }
      const std::size_t end = std::min(rest.find("]]>", 9), rest.size());
      if (Chars(data, i + 9, i + end) == std::string_view::npos) return std::string_view::npos;
      if (end == rest.size()) {
        return last ? Malformed(data, data.size(), "unclosed CDATA section") : i;
      }
      objects_.Text(rest.substr(9, end - 9));
      return i + end + 3;
    }
    if (rest.starts_with("<!DOCTYPE") && where_ == Where::opening && !long_opening_) {
      // A document type may declare entities: expat reads what follows from the start.
      stop_ = Stop::to_expat;
      return std::string_view::npos;
    }
    return Malformed(data, i + 1, kInvalid);
  }

  // The end of the name at data[k] (k itself where none begins there). A name that goes on in
  // a character other than ASCII is marked, for the fault found there to say so.
  std::size_t Name(std::string_view data, std::size_t k) {
    const std::size_t n = data.size();
    colon_ = false;
    if (k < n && NameStart(static_cast<unsigned char>(data[k]))) {
      colon_ = data[k] == ':';
      ++k;
      // Sixteen bytes at a time while the name goes on: letters (case folded away by the bit
      // of 0x20), digits and ':', '_', '-' and '.'.
      using platform::lanes;
      using platform::stretch;
      for (; n - k >= platform::kStretch; k += platform::kStretch) {
        const stretch v = platform::load_stretch(data.data() + k);
        const stretch folded = v | static_cast<unsigned char>(0x20);
        const lanes in_name =
            ((folded >= static_cast<unsigned char>('a')) &
             (folded <= static_cast<unsigned char>('z'))) |
            ((v >= static_cast<unsigned char>('0')) & (v <= static_cast<unsigned char>(':'))) |
            (v == static_cast<unsigned char>('_')) | (v == static_cast<unsigned char>('-')) |
            (v == static_cast<unsigned char>('.'));
        const lanes stop = ~in_name;
        // A colon anywhere in the stretch may be the name's: its prefix is then looked for.
        colon_ = colon_ || platform::any(v == static_cast<unsigned char>(':'));
        if (platform::any(stop)) return Ended(data, k + platform::first_of(stop));
      }
      while (k < n && NameChar(static_cast<unsigned char>(data[k]))) {
        colon_ = colon_ || data[k] == ':';
        ++k;
      }
    }
    return Ended(data, k);
  }
  std::size_t Ended(std::string_view data, std::size_t k) {
    const std::size_t n = data.size();
    if (k < n && static_cast<unsigned char>(data[k]) >= 0x80) foreign_ = k;
    return k;
  }

  static std::size_t SkipBlanks(std::string_view data, std::size_t k) {
    while (k < data.size() && Blank(data[k])) ++k;
    return k;
  }

  // What a step returns for a construct that the data does not hold whole.
  static constexpr std::size_t kHeld = std::string_view::npos - 1;

  std::size_t EndTag(std::string_view data, std::size_t i, bool last) {
    const std::size_t n = data.size();
    const auto unheld = [&] { return last ? Malformed(data, i, kUnclosed) : i; };
    if (where_ != Where::inside) return Malformed(data, i, kInvalid);
    const std::string_view open = open_[static_cast<std::size_t>(depth_ - 1)];
    std::size_t k = i + 2;
    std::size_t close = k + open.size();
    if (close >= n || !SameBytes(data.data() + k, open) || data[close] != '>') {
      const std::size_t name_end = Name(data, k);
      if (name_end == n) return unheld();
      if (name_end == k) return Malformed(data, k, kInvalid);
      close = SkipBlanks(data, name_end);
      if (close == n) return unheld();
      if (data[close] != '>') return Malformed(data, close, kInvalid);
      if (data.substr(k, name_end - k) != open) return Malformed(data, k, "mismatched tag");
    }
    objects_.End();
    if (--depth_ == 0) where_ = Where::after;
    return close + 1;
  }

  std::size_t StartTag(std::string_view data, std::size_t i, bool last) {
    const std::size_t n = data.size();
    const auto unheld = [&] { return last ? Malformed(data, i, kUnclosed) : i; };
    const std::size_t name_end = Name(data, i + 1);
    const bool prefixed = colon_;  // before the attributes' names are read
    if (name_end == i + 1) return Malformed(data, i + 1, kInvalid);
    if (name_end == n) return unheld();
    if (where_ == Where::after) return Malformed(data, i, kJunk);
    attributes_.clear();
    tag_fault_ = nullptr;
    tag_at_ = i;
    std::size_t k = name_end;
    bool empty = false;
    for (;;) {
      const std::size_t at = SkipBlanks(data, k);
      if (at == n) return unheld();
      if (data[at] == '>') {
        k = at + 1;
        break;
      }
      if (data[at] == '/') {
        if (at + 1 == n) return unheld();
        if (data[at + 1] != '>') return Malformed(data, at + 1, kInvalid);
        empty = true;
        k = at + 2;
        break;
      }
      if (at == k) return Malformed(data, k, kInvalid);  // a blank before each attribute
      k = Attribute(data, at);
      if (k == std::string_view::npos) return k;
      if (k == kHeld) return unheld();
    }
    if (tag_fault_ != nullptr) return Malformed(data, tag_fault_at_, tag_fault_);
    const std::string_view name = data.substr(i + 1, name_end - i - 1);
    if (!objects_.Start(
            name, [&] { return LineOf(data, i); }, prefixed)) {
      return Refuse(data, i, objects_.why());
    }
    if (empty) {
      objects_.End();
      where_ = depth_ == 0 ? Where::after : Where::inside;
      return k;
    }
    open_[static_cast<std::size_t>(depth_++)] = name;
    where_ = Where::inside;
    return k;
  }

  // An attribute at data[k]: returns its end, kHeld, or npos.
  std::size_t Attribute(std::string_view data, std::size_t k) {
    const std::size_t n = data.size();
    const std::size_t name_end = Name(data, k);
    if (name_end == n) return kHeld;
    if (name_end == k) return Malformed(data, k, kInvalid);
    const std::string_view name = data.substr(k, name_end - k);
    if (std::find(attributes_.begin(), attributes_.end(), name) != attributes_.end()) {
      Fault(data, k, "duplicate attribute", true, 0);
    }
    attributes_.push_back(name);
    std::size_t at = SkipBlanks(data, name_end);
    if (at == n) return kHeld;
    if (data[at] != '=') return Malformed(data, at, kInvalid);
    at = SkipBlanks(data, at + 1);
    if (at == n) return kHeld;
    const char quote = data[at];
    if (quote != '"' && quote != '\'') return Malformed(data, at, kInvalid);
    for (std::size_t v = at + 1; v < n;) {
      const auto c = static_cast<unsigned char>(data[v]);
      if (c == static_cast<unsigned char>(quote)) return v + 1;
      if (c == '<') return Malformed(data, v, kInvalid);
      if (c == '&') {
        const std::size_t end = ReadReference(data, v, false, scratch_, true);
        if (end == std::string_view::npos) return end;
        if (end == v) return kHeld;
        v = end;
      } else {
        const int len = XmlCharAt(data, v);
        if (len < 0) return kHeld;
        if (len == 0) return Malformed(data, v, kInvalid);
        v += static_cast<std::size_t>(len);
      }
    }
    return kHeld;
  }

  // An instruction, "<?target ...?>", or the XML declaration, which may only open the document.
  std::size_t Instruction(std::string_view data, std::size_t i, bool last) {
    const auto unheld = [&] { return last ? Malformed(data, i, kUnclosed) : i; };
    const std::size_t name_end = Name(data, i + 2);
    if (name_end == data.size()) return unheld();
    if (name_end == i + 2) return Malformed(data, i + 2, kInvalid);
    const std::string_view target = data.substr(i + 2, name_end - i - 2);
    // After the target a blank, or the end at once.
    const char after = data[name_end];
    if (after != '?' && !Blank(after)) return Malformed(data, name_end, kInvalid);
    // "xml" in any other case is no target, which expat says as soon as the target ends.
    if (target != "xml" && target.size() == 3 && (target[0] | 0x20) == 'x' &&
        (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l') {
      return Malformed(data, i + 2, kInvalid);
    }
    if (after == '?') {
      if (name_end + 1 == data.size()) return unheld();
      if (data[name_end + 1] != '>') return Malformed(data, name_end + 1, kInvalid);
    }
    const std::size_t close = data.find("?>", name_end);
    if (close == std::string_view::npos) {
      if (Chars(data, name_end, data.size()) == std::string_view::npos) {
        return std::string_view::npos;
      }
      return unheld();
    }
    if (Chars(data, name_end, close) == std::string_view::npos) return std::string_view::npos;
    if (target == "xml") {
      if (where_ != Where::opening || opening_.size() + i != 0) {
        return Malformed(data, i, "XML or text declaration not at start of entity");
      }
      return Declaration(data, name_end, close);
    }
    return close + 2;
  }

  // One "name = 'value'" of the declaration from data[p], blanks before it: false where it is
  // not well-formed, with `bad` where that was found; an empty name where none is left before
  // `end`. Expat's rules: a name runs to a blank or '=', a value holds letters, digits and
  // "._-" only.
  static bool Pseudo(std::string_view data, std::size_t& p, std::size_t end, std::string_view& name,
                     std::string_view& value, std::size_t& bad) {
    const auto blank = [&](std::size_t k) {
      return k < end && (Blank(data[k]) || data[k] == '\r');
    };
    name = {};
    if (p == end) return true;
    bad = p;
    if (!blank(p)) return false;
    while (blank(p)) ++p;
    if (p == end) return true;
    const std::size_t from = p;
    for (;; ++p) {
      bad = p;
      if (p == end || static_cast<unsigned char>(data[p]) >= 0x80) return false;
      if (data[p] == '=') break;
      if (blank(p)) {
        name = data.substr(from, p - from);
        while (blank(p)) ++p;
        bad = p;
        if (p == end || data[p] != '=') return false;
        break;
      }
    }
    if (name.empty()) name = data.substr(from, p - from);
    bad = p;
    if (p == from) return false;
    ++p;
    while (blank(p)) ++p;
    bad = p;
    if (p == end || (data[p] != '"' && data[p] != '\'')) return false;
    const char quote = data[p++];
    const std::size_t value_from = p;
    for (;; ++p) {
      bad = p;
      if (p == end) return false;
      const char c = data[p];
      if (c == quote) break;
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_')) {
        return false;
      }
    }
    value = data.substr(value_from, p - value_from);
    ++p;
    return true;
  }

  // version="1.0", then perhaps encoding="NAME" and standalone="yes|no", in that order, from
  // data[k] to the "?>" at `close`, as expat reads them.
  std::size_t Declaration(std::string_view data, std::size_t k, std::size_t close) {
    std::string_view name;
    std::string_view value;
    std::size_t bad = k;
    if (!Pseudo(data, k, close, name, value, bad) || name.empty()) return BadDeclaration(data, bad);
    if (name != "version")
      return BadDeclaration(data, static_cast<std::size_t>(name.data() - data.data()));
    if (!Pseudo(data, k, close, name, value, bad)) return BadDeclaration(data, bad);
    if (name.empty()) return close + 2;
    if (name == "encoding") {
      if (value.empty() ||
          !((value[0] >= 'a' && value[0] <= 'z') || (value[0] >= 'A' && value[0] <= 'Z'))) {
        return BadDeclaration(data, static_cast<std::size_t>(value.data() - data.data()));
      }
      // Expat reads every other encoding it knows, and refuses those it does not.
      std::string folded(value);
      for (char& c : folded) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      if (folded != "UTF-8" && folded != "US-ASCII") {
        stop_ = Stop::to_expat;
        return std::string_view::npos;
      }
      if (!Pseudo(data, k, close, name, value, bad)) return BadDeclaration(data, bad);
      if (name.empty()) return close + 2;
    }
    if (name != "standalone")
      return BadDeclaration(data, static_cast<std::size_t>(name.data() - data.data()));
    if (value != "yes" && value != "no") {
      return BadDeclaration(data, static_cast<std::size_t>(value.data() - data.data()));
    }
    while (k < close && (Blank(data[k]) || data[k] == '\r')) ++k;
    return k == close ? close + 2 : BadDeclaration(data, k);
  }
  std::size_t BadDeclaration(std::string_view data, std::size_t at) {
    return Malformed(data, at, "XML declaration not well-formed");
  }

  Pieces& in_;
  Sink& sink_;
  Objects objects_;
  std::string held_;     // a construct that the last piece cut, to be completed
  std::string opening_;  // what came before the root
  // The names of the elements open, outermost first: in the data being scanned, or in `kept_`.
  std::array<std::string_view, kDeepest + 1> open_{};
  std::array<std::string, kDeepest + 1> kept_;
  std::vector<std::string_view> attributes_;  // of the tag being read
  std::string scratch_;                       // what an attribute's reference stands for
  const char* tag_fault_ = nullptr;           // found in the tag being read, to be said at its end
  std::size_t tag_fault_at_ = 0;
  std::size_t tag_at_ = 0;  // where the tag being read begins
  std::int64_t first_line_ = 1;
  std::int64_t line_ = 1;  // of the byte at `mark_`
  bool one_piece_ = true;  // the data scanned is one piece, with nothing held before it
  std::size_t mark_ = 0;
  std::size_t foreign_ = std::string_view::npos;  // where a name went on in another character
  bool colon_ = false;  // the name read last may hold a colon: a namespace's prefix
  int depth_ = 0;
  Where where_ = Where::opening;
  Stop stop_ = Stop::none;
  bool long_opening_ = false;
};

}  // namespace

void ReadXml(Pieces& in, Sink& sink) { Scanner(in, sink).Read(); }

void ReadXmlWithExpat(Pieces& in, Sink& sink) {
  // An XML declaration must open the document, but servers often send a blank line first.
  std::string_view piece = in.next();
  std::size_t from = piece.find_first_not_of(kBlanks);
  while (!piece.empty() && from == std::string_view::npos) {
    piece = in.next();
    from = piece.find_first_not_of(kBlanks);
  }
  piece.remove_prefix(piece.empty() ? 0 : from);
  ReadWithExpat(std::string(piece), in.line(), in, sink);
}

}  // namespace download
