// OMM in XML read by expat: the documents that the scanner leaves to it (a document type
// declaration, another encoding, UTF-16, a fault before the root), and all of them for
// ReadXmlWithExpat.
#pragma once

#include <cstdint>
#include <string_view>

#include "downloads/download.h"

namespace download::xml {

// Hands expat `opening`, what was read of the document already, which begins at `first_line`
// of the download, then the rest of `in`; the objects it makes go to `sink`.
void ReadWithExpat(std::string_view opening, std::int64_t first_line, Pieces& in, Sink& sink);

}  // namespace download::xml
