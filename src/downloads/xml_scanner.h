// XML as XML: a scanner of a document in the pieces that `Pieces` gives, which knows tags,
// text, references, comments, CDATA and instructions, checks them as expat does, and hands
// what it reads to a reader of its own. It knows no element by name; the reader gives them
// their meaning.
//
// The scanner reads UTF-8 without a document type declaration. Where a document has one (it
// may declare entities), is in another encoding, or has a fault before its root, it hands the
// reader the document from its first byte instead, for expat to read and to say in its own
// words what is wrong. Memory holds one construct cut by a piece's end, never the download.
//
// The reader is a template parameter, so that its calls, one or a few an element, are made
// without an indirect call and may be inlined into the scan. It provides:
//
//   template <typename Line> bool Start(const Tag& tag, Line line)
//       A start tag, its attributes checked. `line()` tells the line where the tag begins. False
//       where the reader refuses the document at this element and has said why: the scan stops.
//   void Text(std::string_view text)
//       Text inside the root, a run at a time: references replaced, a CDATA section's content.
//   void End()
//       The end of the element open now; an empty element's straight after its Start.
//   void Broken(std::int64_t line, const std::string& why)
//       The fault that stops the scan ("malformed XML: mismatched tag"), or a read error.
//   void Handover(std::string_view opening, std::int64_t first_line, Pieces& in)
//       Expat must read the document: `opening` is all of it that was read, from its first
//       byte, at `first_line` of the download; `in` gives the rest.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "downloads/download.h"
#include "platform/lanes.h"

namespace download::xml {

// Far deeper than an OMM document goes; expat keeps each open element, so `<a><a><a>...`
// would otherwise cost memory in step with the download.
constexpr int kDeepest = 64;
// The most of one tag, comment, CDATA section or instruction held while its end is awaited,
// and of a document's opening before its root, kept in case expat must read it.
constexpr std::size_t kMarkup = std::size_t{1024} * 1024;
// The blanks between XML's tags, as a download holds them (its CRs are gone).
constexpr std::string_view kBlanks = " \t\n";

// An attribute of a start tag: its value as written between its quotes, references in it
// checked but not replaced.
struct Attribute {
  std::string_view name;
  std::string_view value;
};

// A start tag: its name as written, whether that may hold a colon (a namespace's prefix), and
// its attributes. The views last until the reader's Start returns.
struct Tag {
  std::string_view name;
  bool prefixed;
  std::span<const Attribute> attributes;
};

// What one step of the scan comes to: it goes on at `at`; or the construct that begins at `at`
// is not held whole yet, and waits for the next piece; or the scan stops there, the fault said
// or the document left to expat.
struct Step {
  enum Kind : std::uint8_t { on, held, stopped };
  Kind kind;
  std::size_t at;

  static Step On(std::size_t at) { return {on, at}; }
  static Step Held(std::size_t at) { return {held, at}; }
  static Step Stopped() { return {stopped, 0}; }
  bool goes_on() const { return kind == on; }
};

// What a byte is to text between tags.
enum TextKind : std::uint8_t { plain, line_end, special, invalid };

constexpr std::array<TextKind, 256> TextKinds() {
  std::array<TextKind, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    TextKind k = plain;
    if (c < 0x20) k = c == '\t' ? plain : c == '\n' ? line_end : invalid;
    if (c == '<' || c == '&' || c == ']' || c >= 0x80) k = special;
    kinds[static_cast<std::size_t>(c)] = k;
  }
  return kinds;
}
inline constexpr std::array<TextKind, 256> kText = TextKinds();

// What a byte of ASCII is to a name: 1 may begin one, 2 may follow. Of the letters beyond
// ASCII, expat's tables decide (xml_names.h).
constexpr std::array<std::uint8_t, 256> NameKinds() {
  std::array<std::uint8_t, 256> kinds{};
  for (int c = 0; c < 0x80; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    const bool follows = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    kinds[static_cast<std::size_t>(c)] = start ? 1 : follows ? 2 : 0;
  }
  return kinds;
}
inline constexpr std::array<std::uint8_t, 256> kName = NameKinds();

inline bool NameStart(unsigned char c) { return kName[c] == 1; }
inline bool NameChar(unsigned char c) { return kName[c] != 0; }
inline bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The length of the UTF-8 character at `s[i]` (of two bytes or more) that XML takes, 0 for one
// it does not, or -1 where the text ends before the character does.
int Utf8Char(std::string_view s, std::size_t i);

// Whether the bytes at `p` begin with `name` (which `p` has room for): in words laid over each
// other, without a call, as an end tag is told from the start tag's name.
inline bool SameBytes(const char* p, std::string_view name) {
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

// Expat's words for what it refuses, so that both readers say the same.
inline constexpr const char* kInvalid = "not well-formed (invalid token)";
inline constexpr const char* kUnclosed = "unclosed token";
inline constexpr const char* kJunk = "junk after document element";
// The scanner's own limits, which no OMM document comes near.
inline constexpr const char* kLongMarkup = "a piece of markup longer than 1 MiB";
inline constexpr const char* kLongOpening =
    "a document type declaration after more than 1 MiB of comments and instructions";

// What the scanner keeps between pieces, and the steps that hand nothing to the reader: the
// scan's own faults, names, attributes, references, comments, instructions and the XML
// declaration. `Scanner` adds the steps that do.
class ScannerCore {
 protected:
  enum class Where { opening, inside, after };
  // Why the scan stopped: a fault of its own, to be said; the reader refused; expat must read.
  enum class Stop { none, fault, refused, to_expat };

  explicit ScannerCore(Pieces& in) : in_(in) {}

  // The first piece that holds more than blanks, from its first other byte: an XML declaration
  // must open the document, but servers often send a blank line first.
  std::string_view Begin();
  // UTF-16, with its byte-order mark or told by a NUL byte in the first two: expat's.
  static bool Utf16(std::string_view piece);
  // Whether `piece` is only gathered behind the construct held, not scanned yet: a held
  // construct is scanned again only once what is gathered behind it has doubled, so that one
  // over many lines costs the scan no more than twice its length.
  bool Waits(std::string_view piece);
  // The data to scan: `piece`, after what the last piece left unread.
  std::string_view Take(std::string_view piece);
  // After a piece scanned up to `used`: keeps what it left for the next piece.
  void Carry(std::string_view data, std::size_t used);
  // At the end of the document, scanned up to `scanned`: what is left unread is a fault.
  void Finish(std::string_view data, Step scanned);

  // The line of data[i]; each call's `i` at least the one before.
  std::int64_t LineOf(std::string_view data, std::size_t i);
  // Stops the scan with a fault at data[at], said once the scan has stopped.
  Step Refuse(std::string_view data, std::size_t at, std::string why);
  // What is not well-formed. Before the root, expat reads the document from its start, to say
  // what and where in its own words (no object has come yet).
  Step Malformed(std::string_view data, std::size_t at, const char* why);
  // A construct at data[i] that the data ends inside: at the document's end a fault, else
  // held for the next piece.
  Step Unheld(std::string_view data, std::size_t i, bool last) {
    return last ? Malformed(data, i, kUnclosed) : Step::Held(i);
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

  // The end of the name at data[k]: k itself where none begins there, the data's end where a
  // character of it is cut there. Letters beyond ASCII are taken as expat takes them.
  std::size_t Name(std::string_view data, std::size_t k) {
    const std::size_t n = data.size();
    colon_ = false;
    if (k == n) return k;
    const auto c = static_cast<unsigned char>(data[k]);
    if (NameStart(c)) {
      colon_ = c == ':';
      ++k;
    } else if (c >= 0x80) {
      const std::size_t next = Foreign(data, k, true);
      if (next == k || next == n) return next;
      k = next;
    } else {
      return k;
    }
    for (;;) {
      k = AsciiNameEnd(data, k);
      if (k == n || static_cast<unsigned char>(data[k]) < 0x80) return k;
      const std::size_t next = Foreign(data, k, false);
      if (next == k || next == n) return next;
      k = next;
    }
  }
  // The end of the letters of ASCII that a name goes on in from data[k].
  std::size_t AsciiNameEnd(std::string_view data, std::size_t k) {
    const std::size_t n = data.size();
    // Sixteen bytes at a time while the name goes on: letters (case folded away by the bit of
    // 0x20), digits and ':', '_', '-' and '.'.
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
      if (platform::any(stop)) return k + platform::first_of(stop);
    }
    while (k < n && NameChar(static_cast<unsigned char>(data[k]))) {
      colon_ = colon_ || data[k] == ':';
      ++k;
    }
    return k;
  }
  // After the character beyond ASCII at data[k], where expat takes it in a name there (at its
  // start where `first`); k where it does not, the data's end where the character is cut.
  static std::size_t Foreign(std::string_view data, std::size_t k, bool first);
  static std::size_t SkipBlanks(std::string_view data, std::size_t k) {
    while (k < data.size() && Blank(data[k])) ++k;
    return k;
  }

  // The rest of the start tag at data[i], from the end of its name: its attributes, into
  // `attributes_`, and its end, after which the scan goes on; `empty` where it is "/>".
  Step TagRest(std::string_view data, std::size_t i, std::size_t name_end, bool last, bool& empty);
  // The start tag at data[i] that the data ends inside, its attributes read up to data[k]: held
  // with them, so that the next scan goes on at k (GoOnInTag) rather than reading them again.
  [[gnu::noinline]] Step HeldTag(std::string_view data, std::size_t i, std::size_t k, bool last);
  // The end tag at data[i], if it closes the element open now; where the scan goes on after it.
  Step EndTagEnd(std::string_view data, std::size_t i, bool last);
  // Markup at data[i] that is no tag: a comment, a CDATA section (whose content `cdata` is then
  // set to view), a document type declaration or an instruction.
  Step Special(std::string_view data, std::size_t i, bool last, std::string_view& cdata);
  // The reference at data[i], decoded into `out`; in a tag, a fault that expat finds only at
  // the tag's end is kept until then.
  Step ReadReference(std::string_view data, std::size_t i, bool last, std::string& out,
                     bool in_tag = false);

  Pieces& in_;
  // The names of the elements open, outermost first: in the data being scanned, or in `kept_`.
  std::array<std::string_view, kDeepest + 1> open_{};
  std::vector<Attribute> attributes_;  // of the tag being read
  // A held start tag's attributes read so far, as places in the data: first where the tag
  // begins, where its next attribute does, where its fault is (1 + its place, 0 for none) and
  // whether the scan just ended held it; then each attribute's name and value, their places
  // and sizes. Empty for none; Carry makes the places those of the data held.
  std::vector<std::array<std::size_t, 4>> so_far_;
  const char* so_far_fault_ = nullptr;
  // Fewer attributes are read again rather than held.
  static constexpr std::size_t kFewAttributes = 8;
  const char* tag_fault_ = nullptr;  // found in the tag being read, to be said at its end
  std::size_t tag_fault_at_ = 0;
  std::string held_;           // a construct that the last piece cut, to be completed
  std::size_t rescan_at_ = 0;  // the size of `held_` at which it is scanned again
  bool waited_ = false;        // pieces have been gathered into `held_` and not scanned yet
  std::string opening_;        // what came before the root
  std::string why_;            // the fault that stopped the scan
  std::int64_t fault_line_ = 0;
  std::int64_t first_line_ = 1;
  int depth_ = 0;
  bool colon_ = false;  // the name read last may hold a colon: a namespace's prefix
  Where where_ = Where::opening;
  Stop stop_ = Stop::none;

 private:
  void Keep(std::string_view data);
  void Open(std::string_view bytes);
  Step ReadAttribute(std::string_view data, std::size_t k);
  Step Fault(std::string_view data, std::size_t at, const char* why, bool in_tag, std::size_t next);
  bool Chars(std::string_view data, std::size_t from, std::size_t to);
  Step Instruction(std::string_view data, std::size_t i, bool last);
  Step Declaration(std::string_view data, std::size_t k, std::size_t close);
  Step BadDeclaration(std::string_view data, std::size_t at);

  bool Repeated(std::string_view name);
  std::size_t GoOnInTag(std::string_view data);

  std::array<std::string, kDeepest + 1> kept_;
  // The attributes of a tag of many, by their names' hashes: 1 + their index, 0 for none.
  std::vector<std::uint32_t> named_;
  std::size_t indexed_ = 0;  // of `attributes_` in `named_`
  std::string scratch_;      // what an attribute's reference stands for
  std::size_t tag_at_ = 0;   // where the tag being read begins
  std::int64_t line_ = 1;    // of the byte at `mark_`
  bool one_piece_ = true;    // the data scanned is one piece, with nothing held before it
  std::size_t mark_ = 0;
  bool long_opening_ = false;
};

// Reads the document in the pieces that `in` gives, holding back only a construct cut by a
// piece's end (a tag, a reference, a character) until the next piece completes it, and hands
// `reader` what it finds.
template <typename Reader>
class Scanner final : ScannerCore {
 public:
  Scanner(Pieces& in, Reader& reader) : ScannerCore(in), reader_(reader) {}

  void Read() {
    std::string_view piece = Begin();
    if (Utf16(piece)) {
      reader_.Handover(piece, first_line_, in_);
      return;
    }
    for (;;) {
      bool last = piece.empty();
      const bool failed = last && in_.failed();
      if (!last && Waits(piece)) {
        piece = in_.next();
        continue;
      }
      if (failed && !waited_) {
        reader_.Broken(in_.line(), "a read error");
        return;
      }
      // What was gathered before the error is scanned first: a fault in it comes before.
      if (failed) last = false;
      const std::string_view data = Take(piece);
      const Step scanned = Scan(data, last);
      if (stop_ == Stop::none) {
        if (last) {
          Finish(data, scanned);
        } else {
          Carry(data, scanned.at);
        }
      }
      switch (stop_) {
        case Stop::none:
          break;
        case Stop::fault:
          reader_.Broken(fault_line_, why_);
          return;
        case Stop::refused:
          return;
        case Stop::to_expat: {
          std::string opening = std::move(opening_);
          opening.append(data);
          reader_.Handover(opening, first_line_, in_);
          return;
        }
      }
      if (failed) {
        reader_.Broken(in_.line(), "a read error");
        return;
      }
      if (last) return;
      piece = in_.next();
    }
  }

 private:
  // Scans `data` from its start, which is never inside a construct: to its end, or to the
  // start of a construct that it does not hold whole (all of which is then left unread, for
  // the next piece to complete), or until the scan stops.
  Step Scan(std::string_view data, bool last) {
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
      std::size_t run = i;
      i = TextEnd(data, i);
      if (i > run) {
        if (!TextRun(data, run, i)) return Step::Stopped();
        if (i == n) break;
      }
      const auto c = static_cast<unsigned char>(data[i]);
      Step step = Step::On(i + 1);
      if (c == '<') {
        step = Markup(data, i, last);
      } else if (c == '&') {
        step = Reference(data, i, last);
      } else if (c == ']') {
        if (data.substr(i, 3) == "]]>") return Malformed(data, i, kInvalid);
        if (!last && n - i < 3 && std::string_view("]]>").starts_with(data.substr(i))) {
          return Step::Held(i);
        }
        if (!TextRun(data, i, i + 1)) return Step::Stopped();
      } else if (c >= 0x80) {
        int len = Utf8Char(data, i);
        if (len < 0) return Step::Held(i);
        if (len == 0) return Malformed(data, i, kInvalid);
        step = Step::On(i + static_cast<std::size_t>(len));
        if (!TextRun(data, i, step.at)) return Step::Stopped();
      } else {
        return Malformed(data, i, kInvalid);
      }
      if (!step.goes_on()) return step;
      i = step.at;
    }
    return Step::On(i);
  }

  // Plain text from..to: the reader's, inside the root; blanks only, outside it.
  bool TextRun(std::string_view data, std::size_t from, std::size_t to) {
    if (where_ == Where::inside) {
      reader_.Text(data.substr(from, to - from));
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

  // A reference at data[i] ('&') in text.
  Step Reference(std::string_view data, std::size_t i, bool last) {
    if (where_ != Where::inside) return Malformed(data, i, kInvalid);
    std::string decoded;
    const Step step = ReadReference(data, i, last, decoded);
    if (step.goes_on()) reader_.Text(decoded);
    return step;
  }

  // Markup at data[i] ('<').
  Step Markup(std::string_view data, std::size_t i, bool last) {
    if (data.size() - i < 2) return Unheld(data, i, last);
    if (data[i + 1] == '/') return EndTag(data, i, last);
    if (data[i + 1] != '!' && data[i + 1] != '?') return StartTag(data, i, last);
    std::string_view cdata;
    const Step step = Special(data, i, last, cdata);
    if (step.goes_on() && cdata.data() != nullptr) reader_.Text(cdata);
    return step;
  }

  Step EndTag(std::string_view data, std::size_t i, bool last) {
    const Step step = EndTagEnd(data, i, last);
    if (!step.goes_on()) return step;
    reader_.End();
    if (--depth_ == 0) where_ = Where::after;
    return step;
  }

  Step StartTag(std::string_view data, std::size_t i, bool last) {
    const std::size_t name_end = Name(data, i + 1);
    const bool prefixed = colon_;  // before the attributes' names are read
    if (name_end == i + 1) return Malformed(data, i + 1, kInvalid);
    if (name_end == data.size()) return Unheld(data, i, last);
    if (where_ == Where::after) return Malformed(data, i, kJunk);
    bool empty = false;
    const Step step = TagRest(data, i, name_end, last, empty);
    if (!step.goes_on()) return step;
    if (tag_fault_ != nullptr) return Malformed(data, tag_fault_at_, tag_fault_);
    if (depth_ == kDeepest) {
      return Refuse(data, i, "nested deeper than " + std::to_string(kDeepest) + " elements");
    }
    const std::string_view name = data.substr(i + 1, name_end - i - 1);
    if (!reader_.Start(Tag{name, prefixed, attributes_}, [&] { return LineOf(data, i); })) {
      stop_ = Stop::refused;
      return Step::Stopped();
    }
    if (empty) {
      reader_.End();
      where_ = depth_ == 0 ? Where::after : Where::inside;
      return step;
    }
    open_[static_cast<std::size_t>(depth_++)] = name;
    where_ = Where::inside;
    return step;
  }

  Reader& reader_;
};

// Called for each tag, so defined here, where the scan inlines them.
inline Step ScannerCore::TagRest(std::string_view data, std::size_t i, std::size_t name_end,
                                 bool last, bool& empty) {
  const std::size_t n = data.size();
  std::size_t k = name_end;
  if (!so_far_.empty() && i == 0 && !one_piece_) [[unlikely]] {
    k = GoOnInTag(data);
  } else {
    attributes_.clear();
    if (indexed_ != 0) {
      std::fill(named_.begin(), named_.end(), 0);
      indexed_ = 0;
    }
    tag_fault_ = nullptr;
  }
  tag_at_ = i;
  for (;;) {
    const std::size_t at = SkipBlanks(data, k);
    if (at == n) return HeldTag(data, i, k, last);
    if (data[at] == '>') return Step::On(at + 1);
    if (data[at] == '/') {
      if (at + 1 == n) return HeldTag(data, i, k, last);
      if (data[at + 1] != '>') return Malformed(data, at + 1, kInvalid);
      empty = true;
      return Step::On(at + 2);
    }
    if (at == k) return Malformed(data, k, kInvalid);  // a blank before each attribute
    const char* fault = tag_fault_;
    const std::size_t fault_at = tag_fault_at_;
    const Step step = ReadAttribute(data, at);
    if (step.kind == Step::held) {
      // What the attribute cut found is found again when it is read whole.
      tag_fault_ = fault;
      tag_fault_at_ = fault_at;
      return HeldTag(data, i, k, last);
    }
    if (!step.goes_on()) return step;
    k = step.at;
  }
}

inline Step ScannerCore::EndTagEnd(std::string_view data, std::size_t i, bool last) {
  const std::size_t n = data.size();
  if (where_ != Where::inside) return Malformed(data, i, kInvalid);
  const std::string_view open = open_[static_cast<std::size_t>(depth_ - 1)];
  std::size_t k = i + 2;
  std::size_t close = k + open.size();
  if (close >= n || !SameBytes(data.data() + k, open) || data[close] != '>') {
    const std::size_t name_end = Name(data, k);
    if (name_end == n) return Unheld(data, i, last);
    if (name_end == k) return Malformed(data, k, kInvalid);
    close = SkipBlanks(data, name_end);
    if (close == n) return Unheld(data, i, last);
    if (data[close] != '>') return Malformed(data, close, kInvalid);
    if (data.substr(k, name_end - k) != open) return Malformed(data, k, "mismatched tag");
  }
  return Step::On(close + 1);
}

}  // namespace download::xml
