// The steps of the XML scanner that hand nothing to its reader: characters, attributes,
// references, comments, instructions and the XML declaration, checked as expat checks them,
// and what is kept from one piece to the next.
#include "downloads/xml_scanner.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "downloads/xml_names.h"
#include "platform/lanes.h"

namespace download::xml {
namespace {

// The length of the character at `s[i]` that XML takes (a plain byte is one), 0 for one it
// does not, or -1 where the text ends before the character does.
int XmlCharAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return kText[c] == invalid ? 0 : 1;
  return Utf8Char(s, i);
}

// The end of the plain ASCII from s[k] that XML takes as it stands (no control character but a
// tab or a line end), sixteen bytes at a time; it stops at `a`, `b` and `c` too (a NUL for
// none, which stops it anyway).
std::size_t PlainEnd(std::string_view s, std::size_t k, char a = 0, char b = 0, char c = 0) {
  using platform::lanes;
  const std::size_t n = s.size();
  for (; n - k >= platform::kStretch; k += platform::kStretch) {
    const platform::stretch v = platform::load_stretch(s.data() + k);
    // A signed comparison finds the control characters and the bytes above ASCII at once.
    const lanes stop = ((std::bit_cast<lanes>(v) < 0x20) & (v != static_cast<unsigned char>('\t')) &
                        (v != static_cast<unsigned char>('\n'))) |
                       (v == static_cast<unsigned char>(a)) | (v == static_cast<unsigned char>(b)) |
                       (v == static_cast<unsigned char>(c));
    if (platform::any(stop)) return k + platform::first_of(stop);
  }
  for (; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[k]);
    if (d >= 0x80 || kText[d] == invalid || s[k] == a || s[k] == b || s[k] == c) break;
  }
  return k;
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

// A name's hash, for the index of a tag's attributes: its bytes a word at a time, mixed by
// multiplying, without a call.
std::size_t NameHash(std::string_view name) {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15;
  std::uint64_t h = name.size();
  std::size_t i = 0;
  for (; name.size() - i >= sizeof h; i += sizeof h) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, sizeof w);
    h = (h ^ w) * kMix;
  }
  std::uint64_t w = 0;
  std::memcpy(&w, name.data() + i, name.size() - i);
  h = (h ^ w) * kMix;
  h ^= h >> 32;
  h *= kMix;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

bool XmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// One "name = 'value'" of the declaration from data[p], blanks before it: false where it is
// not well-formed, with `bad` where that was found; an empty name where none is left before
// `end`. Expat's rules: a name runs to a blank or '=', a value holds letters, digits and
// "._-" only.
bool Pseudo(std::string_view data, std::size_t& p, std::size_t end, std::string_view& name,
            std::string_view& value, std::size_t& bad) {
  const auto blank = [&](std::size_t k) { return k < end && (Blank(data[k]) || data[k] == '\r'); };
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
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-' || c == '_')) {
      return false;
    }
  }
  value = data.substr(value_from, p - value_from);
  ++p;
  return true;
}

}  // namespace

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

std::size_t ScannerCore::Foreign(std::string_view data, std::size_t k, bool first) {
  const int len = Utf8Char(data, k);
  if (len < 0) return data.size();
  if (len == 0 || !ExpatNameChar(data.substr(k, static_cast<std::size_t>(len)), first)) return k;
  return k + static_cast<std::size_t>(len);
}

// ---- from piece to piece -----------------------------------------------------------------

std::string_view ScannerCore::Begin() {
  std::string_view piece = in_.next();
  while (!piece.empty() && piece.find_first_not_of(kBlanks) == std::string_view::npos) {
    piece = in_.next();
  }
  if (!piece.empty()) piece.remove_prefix(piece.find_first_not_of(kBlanks));
  first_line_ = line_ = in_.line();
  return piece;
}

bool ScannerCore::Utf16(std::string_view piece) {
  return piece.size() >= 2 && (piece[0] == '\0' || piece[1] == '\0' ||
                               piece.starts_with("\xFF\xFE") || piece.starts_with("\xFE\xFF"));
}

bool ScannerCore::Waits(std::string_view piece) {
  if (held_.empty() || held_.size() + piece.size() >= rescan_at_) return false;
  held_.append(piece);
  // The lines after it that stand whole in the reader's block are gathered at once, as many as
  // the pieces gathered one by one would be.
  held_.append(in_.whole_lines(rescan_at_ - held_.size()));
  waited_ = true;
  return true;
}

std::string_view ScannerCore::Take(std::string_view piece) {
  std::string_view data = piece;
  waited_ = false;
  one_piece_ = held_.empty();
  if (!one_piece_) {
    held_.append(piece);
    data = held_;
  }
  mark_ = 0;
  return data;
}

void ScannerCore::Carry(std::string_view data, std::size_t used) {
  Keep(data);
  if (data.size() - used > kMarkup) {
    Refuse(data, used, kLongMarkup);
    return;
  }
  LineOf(data, used);
  if (!so_far_.empty()) {
    // A tag held with its attributes: their places in what is held from `used`.
    if (so_far_[0][0] != used || so_far_[0][3] == 0) {
      so_far_.clear();
    } else {
      so_far_[0][0] = 0;
      so_far_[0][3] = 0;
      so_far_[0][1] -= used;
      if (so_far_[0][2] != 0) so_far_[0][2] -= used;
      for (std::size_t a = 1; a < so_far_.size(); ++a) {
        so_far_[a][0] -= used;
        so_far_[a][2] -= used;
      }
    }
  }
  if (where_ == Where::opening) Open(data.substr(0, used));
  if (held_.empty()) {
    held_.assign(data.substr(used));
  } else {
    held_.erase(0, used);
  }
  // Past the most held, it is scanned once more: the construct may end in what was gathered.
  rescan_at_ = std::min(2 * held_.size(), kMarkup + 1);
}

// The names of open elements that lie in `data`, copied before it goes.
void ScannerCore::Keep(std::string_view data) {
  for (std::size_t d = 0; d < static_cast<std::size_t>(depth_); ++d) {
    if (open_[d].data() >= data.data() && open_[d].data() < data.data() + data.size()) {
      kept_[d].assign(open_[d]);
      open_[d] = kept_[d];
    }
  }
}

// What was read before the root, kept while expat may yet be needed.
void ScannerCore::Open(std::string_view bytes) {
  if (opening_.size() + bytes.size() <= kMarkup) {
    opening_.append(bytes);
  } else {
    long_opening_ = true;
  }
}

void ScannerCore::Finish(std::string_view data, Step scanned) {
  if (scanned.kind == Step::stopped) return;
  if (scanned.at < data.size()) {
    Malformed(data, scanned.at, (data[scanned.at] & 0x80) != 0 ? "partial character" : kUnclosed);
  } else if (where_ != Where::after) {
    Malformed(data, data.size(), "no element found");
  }
}

std::int64_t ScannerCore::LineOf(std::string_view data, std::size_t i) {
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

// ---- faults ------------------------------------------------------------------------------

Step ScannerCore::Refuse(std::string_view data, std::size_t at, std::string why) {
  fault_line_ = LineOf(data, at);
  why_ = std::move(why);
  stop_ = Stop::fault;
  return Step::Stopped();
}

Step ScannerCore::Malformed(std::string_view data, std::size_t at, const char* why) {
  if (where_ == Where::opening && !long_opening_) {
    stop_ = Stop::to_expat;
    return Step::Stopped();
  }
  return Refuse(data, at, std::string("malformed XML: ") + why);
}

// A fault that expat finds in a tag only once it has read the whole tag: the first of them
// is kept until then, and `next` is where the reading goes on meanwhile.
Step ScannerCore::Fault(std::string_view data, std::size_t at, const char* why, bool in_tag,
                        std::size_t next) {
  if (!in_tag) return Malformed(data, at, why);
  if (tag_fault_ == nullptr) {
    tag_fault_ = why;
    tag_fault_at_ = at;
  }
  return Step::On(next);
}

// ---- tags --------------------------------------------------------------------------------

// An attribute at data[k], into `attributes_`: held where the data ends inside it.
Step ScannerCore::ReadAttribute(std::string_view data, std::size_t k) {
  const std::size_t n = data.size();
  const std::size_t name_end = Name(data, k);
  if (name_end == n) return Step::Held(k);
  if (name_end == k) return Malformed(data, k, kInvalid);
  const std::string_view name = data.substr(k, name_end - k);
  if (Repeated(name)) Fault(data, k, "duplicate attribute", true, 0);
  std::size_t at = SkipBlanks(data, name_end);
  if (at == n) return Step::Held(k);
  if (data[at] != '=') return Malformed(data, at, kInvalid);
  at = SkipBlanks(data, at + 1);
  if (at == n) return Step::Held(k);
  const char quote = data[at];
  if (quote != '"' && quote != '\'') return Malformed(data, at, kInvalid);
  scratch_.clear();
  for (std::size_t v = at + 1; v < n;) {
    // Most of a value is plain ASCII, passed over up to its quote or a byte to look at.
    v = PlainEnd(data, v, quote, '<', '&');
    if (v == n) break;
    const auto c = static_cast<unsigned char>(data[v]);
    if (c == static_cast<unsigned char>(quote)) {
      attributes_.push_back({name, data.substr(at + 1, v - at - 1)});
      return Step::On(v + 1);
    }
    if (c == '<') return Malformed(data, v, kInvalid);
    if (c == '&') {
      const Step step = ReadReference(data, v, false, scratch_, true);
      if (step.kind == Step::held) return Step::Held(k);
      if (!step.goes_on()) return step;
      v = step.at;
    } else {
      const int len = XmlCharAt(data, v);
      if (len < 0) return Step::Held(k);
      if (len == 0) return Malformed(data, v, kInvalid);
      v += static_cast<std::size_t>(len);
    }
  }
  return Step::Held(k);
}

Step ScannerCore::HeldTag(std::string_view data, std::size_t i, std::size_t k, bool last) {
  so_far_.clear();
  if (!last && attributes_.size() >= kFewAttributes) {
    so_far_.push_back({i, k, tag_fault_ == nullptr ? 0 : tag_fault_at_ + 1, 1});
    for (const Attribute& a : attributes_) {
      so_far_.push_back({static_cast<std::size_t>(a.name.data() - data.data()), a.name.size(),
                         static_cast<std::size_t>(a.value.data() - data.data()), a.value.size()});
    }
    so_far_fault_ = tag_fault_;
  }
  return Unheld(data, i, last);
}

// The attributes of the tag held at data[0] as they were read before, and where the next
// begins.
std::size_t ScannerCore::GoOnInTag(std::string_view data) {
  attributes_.clear();
  for (std::size_t a = 1; a < so_far_.size(); ++a) {
    const std::array<std::size_t, 4>& at = so_far_[a];
    attributes_.push_back({data.substr(at[0], at[1]), data.substr(at[2], at[3])});
  }
  tag_fault_ = so_far_fault_;
  if (so_far_[0][2] != 0) tag_fault_at_ = so_far_[0][2] - 1;
  const std::size_t next = so_far_[0][1];
  so_far_.clear();
  return next;
}

// Whether an attribute of the tag being read has `name` already: compared with each of a few,
// looked up by its hash among many, so that a tag of thousands costs no more than its length.
bool ScannerCore::Repeated(std::string_view name) {
  constexpr std::size_t kFew = 8;
  const std::size_t count = attributes_.size();
  if (count < kFew) {
    return std::any_of(attributes_.begin(), attributes_.end(),
                       [&](const Attribute& a) { return a.name == name; });
  }
  const auto slot = [this](std::string_view n) { return NameHash(n) & (named_.size() - 1); };
  if (named_.size() < 2 * count) {
    named_.assign(std::bit_ceil(std::max<std::size_t>(4 * count, 64)), 0);
    indexed_ = 0;
  }
  for (; indexed_ < count; ++indexed_) {
    std::size_t s = slot(attributes_[indexed_].name);
    while (named_[s] != 0) s = (s + 1) & (named_.size() - 1);
    named_[s] = static_cast<std::uint32_t>(indexed_ + 1);
  }
  for (std::size_t s = slot(name); named_[s] != 0; s = (s + 1) & (named_.size() - 1)) {
    if (attributes_[named_[s] - 1].name == name) return true;
  }
  return false;
}

// ---- references --------------------------------------------------------------------------

Step ScannerCore::ReadReference(std::string_view data, std::size_t i, bool last, std::string& out,
                                bool in_tag) {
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
    if (k == n) return Unheld(data, i, last);
    if (k == digits || data[k] != ';') return Malformed(data, k, kInvalid);
    if (!XmlChar(code)) {
      return Fault(data, i, "reference to invalid character number", in_tag, k + 1);
    }
    AppendUtf8(code, out);
    return Step::On(k + 1);
  }
  const std::size_t name_end = Name(data, k);
  if (name_end == n) return Unheld(data, i, last);
  if (name_end == k || data[name_end] != ';') return Malformed(data, name_end, kInvalid);
  k = name_end;
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  const std::string_view name = data.substr(i + 1, k - i - 1);
  for (const auto& [entity, c] : kEntities) {
    if (name == entity) {
      out += c;
      return Step::On(k + 1);
    }
  }
  // Expat says this one of a tag at the tag's start.
  return Fault(data, in_tag ? tag_at_ : i, "undefined entity", in_tag, k + 1);
}

// ---- comments, CDATA, instructions -------------------------------------------------------

// Characters of a comment, an instruction or CDATA: checked, as text's are; false where one is
// refused. A character cut at `to` is no fault where `to` is the data's end: the next piece has
// the rest. Faults are found as expat finds them, before the construct's end is.
bool ScannerCore::Chars(std::string_view data, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to;) {
    // Most are plain ASCII, which XML takes.
    k = PlainEnd(data.substr(0, to), k);
    if (k == to) break;
    const int len = XmlCharAt(data.substr(0, to), k);
    if (len < 0 && to == data.size()) return true;
    if (len <= 0) {
      Malformed(data, k, kInvalid);
      return false;
    }
    k += static_cast<std::size_t>(len);
  }
  return true;
}

Step ScannerCore::Special(std::string_view data, std::size_t i, bool last,
                          std::string_view& cdata) {
  const std::string_view rest = data.substr(i);
  if (rest[1] == '?') return Instruction(data, i, last);
  if (rest.size() < 4 && std::string_view("<!--").starts_with(rest)) return Unheld(data, i, last);
  if (rest.starts_with("<!--")) {
    const std::size_t dashes = std::min(rest.find("--", 4), rest.size());
    if (!Chars(data, i + 4, i + dashes)) return Step::Stopped();
    if (dashes + 2 >= rest.size()) return Unheld(data, i, last);
    if (rest[dashes + 2] != '>') return Malformed(data, i + dashes + 2, kInvalid);
    return Step::On(i + dashes + 3);
  }
  if (rest.size() < 9 && (std::string_view("<![CDATA[").starts_with(rest) ||
                          std::string_view("<!DOCTYPE").starts_with(rest))) {
    return Unheld(data, i, last);
  }
  if (rest.starts_with("<![CDATA[")) {
    if (where_ != Where::inside) {
      return Malformed(data, i, where_ == Where::after ? kJunk : "syntax error");
    }
    const std::size_t end = std::min(rest.find("]]>", 9), rest.size());
    if (!Chars(data, i + 9, i + end)) return Step::Stopped();
    if (end == rest.size()) {
      return last ? Malformed(data, data.size(), "unclosed CDATA section") : Step::Held(i);
    }
    cdata = rest.substr(9, end - 9);
    return Step::On(i + end + 3);
  }
  if (rest.starts_with("<!DOCTYPE") && where_ == Where::opening) {
    // A document type may declare entities: expat reads what follows from the start, which
    // is kept for it only so far.
    if (long_opening_) return Refuse(data, i, kLongOpening);
    stop_ = Stop::to_expat;
    return Step::Stopped();
  }
  return Malformed(data, i + 1, kInvalid);
}

// An instruction, "<?target ...?>", or the XML declaration, which may only open the document.
Step ScannerCore::Instruction(std::string_view data, std::size_t i, bool last) {
  const std::size_t name_end = Name(data, i + 2);
  if (name_end == data.size()) return Unheld(data, i, last);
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
    if (name_end + 1 == data.size()) return Unheld(data, i, last);
    if (data[name_end + 1] != '>') return Malformed(data, name_end + 1, kInvalid);
  }
  const std::size_t close = data.find("?>", name_end);
  if (close == std::string_view::npos) {
    if (!Chars(data, name_end, data.size())) return Step::Stopped();
    return Unheld(data, i, last);
  }
  if (!Chars(data, name_end, close)) return Step::Stopped();
  if (target == "xml") {
    if (where_ != Where::opening || opening_.size() + i != 0) {
      return Malformed(data, i, "XML or text declaration not at start of entity");
    }
    return Declaration(data, name_end, close);
  }
  return Step::On(close + 2);
}

// version="1.0", then perhaps encoding="NAME" and standalone="yes|no", in that order, from
// data[k] to the "?>" at `close`, as expat reads them.
Step ScannerCore::Declaration(std::string_view data, std::size_t k, std::size_t close) {
  const auto offset = [&](std::string_view part) {
    return static_cast<std::size_t>(part.data() - data.data());
  };
  std::string_view name;
  std::string_view value;
  std::size_t bad = k;
  if (!Pseudo(data, k, close, name, value, bad) || name.empty()) return BadDeclaration(data, bad);
  if (name != "version") return BadDeclaration(data, offset(name));
  if (!Pseudo(data, k, close, name, value, bad)) return BadDeclaration(data, bad);
  if (name.empty()) return Step::On(close + 2);
  if (name == "encoding") {
    if (value.empty() ||
        !((value[0] >= 'a' && value[0] <= 'z') || (value[0] >= 'A' && value[0] <= 'Z'))) {
      return BadDeclaration(data, offset(value));
    }
    // Expat reads every other encoding it knows, and refuses those it does not.
    std::string folded(value);
    for (char& c : folded) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (folded != "UTF-8" && folded != "US-ASCII") {
      stop_ = Stop::to_expat;
      return Step::Stopped();
    }
    if (!Pseudo(data, k, close, name, value, bad)) return BadDeclaration(data, bad);
    if (name.empty()) return Step::On(close + 2);
  }
  if (name != "standalone") return BadDeclaration(data, offset(name));
  if (value != "yes" && value != "no") return BadDeclaration(data, offset(value));
  while (k < close && (Blank(data[k]) || data[k] == '\r')) ++k;
  return k == close ? Step::On(close + 2) : BadDeclaration(data, k);
}

Step ScannerCore::BadDeclaration(std::string_view data, std::size_t at) {
  return Malformed(data, at, "XML declaration not well-formed");
}

}  // namespace download::xml
