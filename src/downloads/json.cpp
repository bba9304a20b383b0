// OMM in JSON, as the catalogues serve it: an array of objects, or one object, a value a key.
// The parser reports each key and value as it meets it, so memory holds one object at a time,
// never the download.
#include <charconv>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "downloads/download.h"

namespace download {
namespace {

using Json = nlohmann::json;

// Deeper than any OMM object with values nested in it. The parser keeps a bit for each open
// level: `[[[[...` would otherwise cost memory in step with the download.
constexpr int kDeepest = 64;
// The parser holds a key or value whole until it ends; one this long, or a run of blanks as
// long, is no OMM value, and stopping there keeps memory bounded.
constexpr std::size_t kLongest = std::size_t{64} * 1024;

// The download's characters, pulled a piece at a time as the parser asks for them. A piece
// holds a line end only at its end, so all of a piece is on its first line.
struct Source {
  explicit Source(Pieces& pieces) : in(pieces) {}

  Pieces& in;
  std::string_view piece;
  std::size_t at = 0;
  int line = 1;         // of the last character handed out
  std::size_t run = 0;  // characters handed out since the parser last reported something
  bool ended = false;
  bool too_long = false;

  bool more() {
    if (ended) return false;
    if (run == kLongest) {
      too_long = ended = true;
      return false;
    }
    while (at == piece.size()) {
      piece = in.next();
      at = 0;
      if (piece.empty()) {
        ended = true;
        return false;
      }
      line = in.line();
    }
    return true;
  }
};

// What the parser reads through, as far as it reads (*, prefix ++, ==): an input iterator over
// a `Source`, equal to the default one at the end.
class Chars {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Chars() = default;
  explicit Chars(Source& source) : source_(&source) {}
  reference operator*() const { return source_->piece[source_->at]; }
  Chars& operator++() {
    ++source_->at;
    ++source_->run;
    return *this;
  }
  friend bool operator==(const Chars& a, const Chars& b) { return a.done() == b.done(); }

 private:
  bool done() const { return source_ == nullptr || !source_->more(); }
  Source* source_ = nullptr;
};

// nlohmann's message without its code and position: this reader names the line itself.
std::string_view Plain(std::string_view what) {
  // "[json.exception.parse_error.101] parse error at line 3, column 1: syntax error ..."
  std::size_t at = what.find("] ");
  if (what.starts_with("[") && at != std::string_view::npos) what.remove_prefix(at + 2);
  at = what.find(": ");
  if (what.starts_with("parse error") && at != std::string_view::npos) what.remove_prefix(at + 2);
  return what;
}

// The parser's events, turned into OMM objects: the top level is an array of objects or one
// object; inside an object, a value of a known key is kept and anything nested passed over.
class Events {
 public:
  Events(Source& source, Sink& sink) : source_(source), sink_(sink) {}

  bool null() { return Value("null", {}, false); }
  bool boolean(bool) { return Value("true or false", {}, false); }
  bool number_integer(Json::number_integer_t number) { return Integer(number); }
  bool number_unsigned(Json::number_unsigned_t number) { return Integer(number); }
  // The number's own text, so that no digit is lost or changed. The program never sets a
  // locale, so its decimal point is the text's own '.'.
  bool number_float(Json::number_float_t, const std::string& text) {
    return Value("a number", text, true);
  }
  bool string(std::string& text) { return Value("a string", text, true); }
  bool binary(Json::binary_t&) { return Value("binary data", {}, false); }

  bool start_object(std::size_t) {
    if (!Open()) return false;
    if (object_ == 0) {
      object_ = depth_;
      key_ = -1;
      fields_.clear();
      fields_.line = source_.line;
    }
    return true;
  }
  bool key(std::string& name) {
    source_.run = 0;
    if (depth_ == object_) key_ = OmmKeyOf(name);
    return true;
  }
  bool end_object() {
    source_.run = 0;
    if (depth_ == object_) {
      object_ = 0;
      sink_.omm(fields_);
    }
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (object_ == 0 && depth_ == 1) return Refuse("an array");
    return Open();
  }
  bool end_array() {
    source_.run = 0;
    --depth_;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (source_.too_long) {
      sink_.broken(source_.line, "a key or value runs over " + std::to_string(kLongest) +
                                     " characters: no OMM download");
    } else if (source_.in.failed()) {
      sink_.broken(source_.line, "a read error");
    } else {
      sink_.broken(source_.line, "malformed JSON: " + std::string(Plain(e.what())));
    }
    return false;
  }

 private:
  bool Open() {
    source_.run = 0;
    if (depth_ == kDeepest) {
      sink_.broken(source_.line, "nested deeper than " + std::to_string(kDeepest) + " levels");
      return false;
    }
    ++depth_;
    return true;
  }

  // Another top level than an array of objects, or one object, is no OMM download.
  bool Refuse(std::string_view what) {
    if (depth_ == 0) {
      sink_.broken(source_.line, "the download is " + std::string(what) +
                                     ", not an OMM object or an array of them");
    } else {
      sink_.broken(source_.line,
                   "the array holds " + std::string(what) + " where an OMM object belongs");
    }
    return false;
  }

  template <typename Number>
  bool Integer(Number number) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    return Value("a number", {digits, end}, true);
  }

  bool Value(std::string_view what, std::string_view text, bool given) {
    source_.run = 0;
    if (object_ == 0) return Refuse(what);
    if (given && depth_ == object_ && key_ >= 0) fields_.set(key_, text);
    return true;
  }

  Source& source_;
  Sink& sink_;
  OmmFields fields_;
  int depth_ = 0;   // arrays and objects open
  int object_ = 0;  // the depth of the OMM object open, or 0
  int key_ = -1;    // the key of the value to come, or -1 for one passed over
};

}  // namespace

void ReadJson(Pieces& in, Sink& sink) {
  Source source(in);
  Events events(source, sink);
  // The parser is iterative: nesting costs it no stack, and Events bounds its depth.
  // A read error just after the last value ends the download there as well.
  if (Json::sax_parse(Chars(source), Chars(), &events) && in.failed()) {
    sink.broken(source.line, "a read error");
  }
}

}  // namespace download
