// The characters beyond ASCII that a name of XML may hold, as expat takes them, so that the
// scanner takes and refuses the names that expat does.
#pragma once

#include <string_view>

namespace download::xml {

// Whether expat takes `c`, one character of UTF-8 of two bytes or more that XML takes, in a
// name: at its start (`first`) or after it.
bool ExpatNameChar(std::string_view c, bool first);

}  // namespace download::xml
