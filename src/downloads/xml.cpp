// OMM in XML (CCSDS NDM/XML): an <ndm> holding <omm> elements, or one <omm>. A value is the
// text of the element named by its key, wherever it stands inside its <omm>. The download is
// handed to expat a piece at a time, so memory holds one object, never the download.
#include <expat.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "downloads/download.h"

namespace download {
namespace {

// Far deeper than an OMM document goes; expat keeps each open element, so `<a><a><a>...`
// would otherwise cost memory in step with the download.
constexpr int kDeepest = 64;
// The most text kept for one value, blanks at its ends aside: far more than any OMM value.
// A longer value is refused with its object, never cut into another number.
constexpr std::size_t kLongest = std::size_t{64} * 1024;

constexpr std::string_view kBlanks = " \t\n";

struct FreeParser {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// The name without its namespace prefix: "ndm:OBJECT_NAME" is OBJECT_NAME.
std::string_view LocalName(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class Reader {
 public:
  Reader(XML_Parser parser, Sink& sink, std::int64_t first_line)
      : parser_(parser), sink_(sink), first_line_(first_line) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Reader::OnStart, &Reader::OnEnd);
    XML_SetCharacterDataHandler(parser, &Reader::OnText);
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
    static_cast<Reader*>(self)->Guarded([&](Reader& r) { r.Start(name); });
  }
  static void XMLCALL OnEnd(void* self, const XML_Char*) {
    static_cast<Reader*>(self)->Guarded([](Reader& r) { r.End(); });
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int len) {
    std::string_view piece(text, static_cast<std::size_t>(len));
    static_cast<Reader*>(self)->Guarded([piece](Reader& r) { r.Text(piece); });
  }

  // Expat may still call after it was stopped; by then the download has been given up.
  template <typename Step>
  void Guarded(Step step) {
    if (stopped_) return;
    try {
      step(*this);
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

  void Refuse(const std::string& why) {
    sink_.broken(Line(), why);
    Stop();
  }

  void Start(std::string_view name) {
    std::string_view local = LocalName(name);
    if (++depth_ > kDeepest) {
      Refuse("nested deeper than " + std::to_string(kDeepest) + " elements");
    } else if (depth_ == 1 && local != "ndm" && local != "omm") {
      Refuse("not an OMM document: its root is <" + std::string(name) + ">");
    } else if (object_ == 0) {
      if (local == "omm") {
        object_ = depth_;
        fields_.clear();
        fields_.line = Line();
        too_long_ = -1;
      }
    } else if (leaf_ == 0) {
      key_ = OmmKeyOf(local);
      if (key_ >= 0) {
        leaf_ = depth_;
        text_.clear();
        over_ = false;
      }
    }
  }

  void Text(std::string_view text) {
    if (leaf_ != depth_) return;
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
        fields_.set(key_, value.substr(0, value.find_last_not_of(kBlanks) + 1));
      }
    } else if (depth_ == object_) {
      object_ = 0;
      if (too_long_ < 0) {
        sink_.omm(fields_);
      } else {
        sink_.dropped(fields_.line, fields_.value[OBJECT_NAME], fields_.value[NORAD_CAT_ID],
                      RunsOver(too_long_, kLongest));
      }
    }
    --depth_;
  }

  XML_Parser parser_;
  Sink& sink_;
  std::int64_t first_line_;  // of the download, where expat's line 1 is
  OmmFields fields_;
  std::string text_;  // of the value being read
  std::exception_ptr thrown_;
  int depth_ = 0;   // elements open
  int object_ = 0;  // the depth of the <omm> open, or 0
  int leaf_ = 0;    // the depth of the element whose text is the value of `key_`, or 0
  int key_ = -1;
  int too_long_ = -1;  // the first key of this object whose value ran over kLongest
  bool over_ = false;  // the value being read runs over kLongest
  bool stopped_ = false;
};

}  // namespace

void ReadXml(Pieces& in, Sink& sink) {
  // Without namespace processing: a prefix is dropped from each name, declared or not. Expat
  // loads no external entity without a handler for them, and none is set; its guard against
  // entities that expand without bound stays as it is.
  std::unique_ptr<XML_ParserStruct, FreeParser> parser(XML_ParserCreate(nullptr));
  if (!parser) {
    sink.broken(in.line(), "no memory for the XML parser");
    return;
  }
  // An XML declaration must open the document, but servers often send a blank line first.
  std::string_view piece = in.next();
  std::size_t from = piece.find_first_not_of(kBlanks);
  while (!piece.empty() && from == std::string_view::npos) {
    piece = in.next();
    from = piece.find_first_not_of(kBlanks);
  }
  Reader reader(parser.get(), sink, in.line());
  piece.remove_prefix(piece.empty() ? 0 : from);
  for (;;) {
    if (piece.empty() && in.failed()) {
      sink.broken(in.line(), "a read error");
      return;
    }
    if (!reader.Feed(piece, piece.empty()) || piece.empty()) return;
    piece = in.next();
  }
}

}  // namespace download
