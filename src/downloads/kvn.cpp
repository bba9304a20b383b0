// OMM as KVN: "KEY = value" lines, a message an object, each message beginning with its
// CCSDS_OMM_VERS line; a number may be followed by its unit in brackets, "15.5 [rev/day]".
#include <cstring>

#include "downloads/download.h"

namespace download {
void ReadKvn(Pieces& in, Sink& sink) {
  OmmFields fields;
  bool open = false;      // a message is being read
  bool unwanted = false;  // the sink has said, by its name, that it wants it not
  auto hand_over = [&] {
    if (open && !unwanted) sink.omm(fields);
    open = unwanted = false;
  };
  for (;;) {
    const std::string_view line = in.next_line();
    const auto* eq = static_cast<const char*>(std::memchr(line.data(), '=', line.size()));
    const std::string_view key =
        trimmed(eq == nullptr ? line : line.substr(0, static_cast<std::size_t>(eq - line.data())));
    if (key.starts_with("COMMENT")) continue;
    if (eq == nullptr) {
      if (!key.empty()) {
        sink.dropped(in.line(), {}, {}, "the line is not KEY = value");
      } else if (in.at_end()) {
        break;
      }
      continue;
    }
    std::string_view value = trimmed(line.substr(static_cast<std::size_t>(eq - line.data()) + 1));
    if (key == "CCSDS_OMM_VERS") {
      hand_over();
      fields.clear();
      fields.line = in.line();
      open = true;
      continue;
    }
    int k = OmmKeyOf(key);
    if (k < 0) continue;
    // A unit follows a number; a text (a name, an epoch) is whole: "SAT1 [DTC]" is a name.
    const bool text = k == OBJECT_NAME || k == OBJECT_ID || k == EPOCH || k == CLASSIFICATION_TYPE;
    if (!text && !value.empty() && value.back() == ']') {
      std::size_t unit = value.rfind('[');
      if (unit != std::string_view::npos) value = trimmed(value.substr(0, unit));
    }
    if (!open || (k == OBJECT_NAME && fields.given[OBJECT_NAME])) {
      // A message that lacks its first line: values before any CCSDS_OMM_VERS line, or a
      // second name in one message.
      hand_over();
      fields.clear();
      fields.line = in.line();
      open = true;
    }
    if (unwanted || value.empty()) continue;
    fields.set(k, value);
    // Where a name alone tells, most messages are no configured satellite's: the rest of such
    // a message is read only for where it ends.
    if (k == OBJECT_NAME && sink.name_tells()) unwanted = !sink.wants(value, {});
  }
  hand_over();
  if (in.failed()) sink.broken(in.line(), "a read error");
}

}  // namespace download
