// Expat as a reader of OMM in XML: its elements and text handed to `Objects`, what it refuses
// said in its own words. Memory holds one object, never the download.
#include "downloads/xml_expat.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "downloads/download.h"
#include "downloads/xml_objects.h"

namespace download::xml {
namespace {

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
    fed_ += static_cast<std::int64_t>(bytes.size());
    // What the sink threw went past expat, which is C, only as far as here.
    if (thrown_) std::rethrow_exception(thrown_);
    if (status == XML_STATUS_OK) return true;
    if (!stopped_) {
      sink_.broken(Line(),
                   std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(parser_)));
    }
    return false;
  }

  // How much to gather before the next Feed. Expat scans a token that a call's end cuts
  // again from its start at the next call, so it is handed twice what it holds of one, and
  // a long comment or tag costs it no more than twice its length.
  std::size_t Wanted() const {
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    const std::int64_t held = at < 0 ? fed_ : fed_ - static_cast<std::int64_t>(at);
    return std::max(kBlock, 2 * static_cast<std::size_t>(held));
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;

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
  std::int64_t fed_ = 0;     // bytes handed to expat
  std::exception_ptr thrown_;
  bool stopped_ = false;
};

}  // namespace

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
  // Expat is handed blocks of many pieces, not a call a line.
  std::string block(opening);
  for (;;) {
    const std::string_view piece = in.next();
    const bool end = piece.empty();
    block.append(piece);
    if (!end && block.size() < reader.Wanted()) continue;
    if (end && in.failed()) {
      // What came before the error is read first: an object or a fault in it comes before.
      if (!block.empty() && !reader.Feed(block, false)) return;
      sink.broken(in.line(), "a read error");
      return;
    }
    if (!reader.Feed(block, end) || end) return;
    block.clear();
  }
}

}  // namespace download::xml
