// OMM in XML (CCSDS NDM/XML), read in two ways that share what is made of the elements
// (`Objects`, xml_objects.h). The catalogues' documents, in UTF-8 and without a document type
// declaration, are checked and read by the scanner of XML (xml_scanner.h), byte by byte but
// with no call per element; a document with a DTD (which may declare entities) or in another
// encoding is handed to expat from its first byte (xml_expat.cpp). Either way memory holds one
// object, never the download, and a document that is not well-formed is refused at the first
// fault, with expat's words for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "downloads/download.h"
#include "downloads/xml_expat.h"
#include "downloads/xml_objects.h"
#include "downloads/xml_scanner.h"

namespace download {
namespace {

// What the scanner reads, made objects of: the scanner's reader.
class ScannedObjects final {
 public:
  explicit ScannedObjects(Sink& sink) : sink_(sink), objects_(sink) {}

  template <typename Line>
  bool Start(const xml::Tag& tag, Line line) {
    if (objects_.Start(tag.name, line, tag.prefixed)) return true;
    sink_.broken(line(), objects_.why());
    return false;
  }
  void Text(std::string_view text) { objects_.Text(text); }
  void End() { objects_.End(); }
  void Broken(std::int64_t line, const std::string& why) { sink_.broken(line, why); }
  void Handover(std::string_view opening, std::int64_t first_line, Pieces& in) {
    xml::ReadWithExpat(opening, first_line, in, sink_);
  }

 private:
  Sink& sink_;
  xml::Objects objects_;
};

}  // namespace

void ReadXml(Pieces& in, Sink& sink) {
  ScannedObjects objects(sink);
  xml::Scanner<ScannedObjects>(in, objects).Read();
}

void ReadXmlWithExpat(Pieces& in, Sink& sink) {
  // An XML declaration must open the document, but servers often send a blank line first.
  std::string_view piece = in.next();
  std::size_t from = piece.find_first_not_of(xml::kBlanks);
  while (!piece.empty() && from == std::string_view::npos) {
    piece = in.next();
    from = piece.find_first_not_of(xml::kBlanks);
  }
  piece.remove_prefix(piece.empty() ? 0 : from);
  xml::ReadWithExpat(std::string(piece), in.line(), in, sink);
}

}  // namespace download
