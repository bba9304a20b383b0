// Expat's tables of the letters that may begin or go on in a name are its own (those of XML
// 1.0 before its fifth edition), so the scanner asks expat itself: once a character a run,
// by a document of one element whose name holds it, and keeps the answer.
#include "downloads/xml_names.h"

#include <expat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace download::xml {
namespace {

struct FreeParser {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

bool TakenByExpat(std::string_view c, bool first) {
  static std::unique_ptr<XML_ParserStruct, FreeParser> parser(XML_ParserCreate(nullptr));
  if (!parser || XML_ParserReset(parser.get(), nullptr) != XML_TRUE) return false;
  const std::string document = (first ? "<" : "<a") + std::string(c) + "/>";
  return XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) ==
         XML_STATUS_OK;
}

std::uint32_t CodeOf(std::string_view c) {
  std::uint32_t code = static_cast<unsigned char>(c[0]) & (0x7Fu >> c.size());
  for (std::size_t k = 1; k < c.size(); ++k) {
    code = (code << 6) | (static_cast<unsigned char>(c[k]) & 0x3Fu);
  }
  return code;
}

}  // namespace

bool ExpatNameChar(std::string_view c, bool first) {
  // Of each character of the first 65,536: bit 0 known at a name's start, bit 1 taken there,
  // bit 2 known after it, bit 3 taken there.
  static std::array<std::uint8_t, 0x10000> known{};
  const std::uint32_t code = CodeOf(c);
  if (code >= known.size()) return TakenByExpat(c, first);
  std::uint8_t& bits = known[code];
  const int shift = first ? 0 : 2;
  if ((bits & (1 << shift)) == 0) {
    bits =
        static_cast<std::uint8_t>(bits | (1 << shift) | (TakenByExpat(c, first) ? 2 << shift : 0));
  }
  return (bits & (2 << shift)) != 0;
}

}  // namespace download::xml
