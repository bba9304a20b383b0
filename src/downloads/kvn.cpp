// OMM as KVN: "KEY = value" lines, a message an object, each message beginning with its
// CCSDS_OMM_VERS line; a number may be followed by its unit in brackets, "15.5 [rev/day]".
#include <cstdint>
#include <string>

#include "downloads/download.h"
#include "downloads/held.h"

namespace download {

void ReadKvn(Pieces& in, Sink& sink) {
  HeldValues held;
  OmmFields fields;
  std::int64_t begins = 0;  // the line the message begins on
  bool open = false;        // a message is being read
  bool unwanted = false;    // the sink has said, by its name, that it wants it not
  bool cut = false;         // a line of no KEY = value in a message: read no further
  // Where the name alone tells, the sink is asked as soon as the name comes; else with the
  // message whole.
  const bool name_tells = sink.name_tells();
  auto hand_over = [&] {
    if (open && !unwanted &&
        (name_tells || sink.wants(held.value(OBJECT_NAME), held.value(NORAD_CAT_ID)))) {
      held.put_in(fields);
      fields.line = begins;
      sink.omm(fields);
    }
    open = unwanted = false;
  };
  auto begin = [&](std::int64_t at) {
    hand_over();
    held.clear();
    begins = at;
    open = true;
  };
  // One line, its first '=' at `eq` (its size where it has none), being line `at` of the file;
  // inline where it is called, since a line at a time it is most of the reading.
  auto take = [&](std::string_view line, std::size_t eq, std::int64_t at)
      __attribute__((always_inline)) {
    if (cut) return;
    // "KEY = value": the blanks on either side of the '=' are most often one each.
    const bool spaced = eq > 0 && eq < line.size() && line[eq - 1] == ' ';
    const std::string_view key = trimmed(line.substr(0, spaced ? eq - 1 : eq));
    if (!key.empty() && key[0] == 'C' && key.starts_with("COMMENT")) return;
    if (eq == line.size()) {
      if (key.empty()) return;
      if (!open) {
        sink.dropped(at, {}, {}, "the line is not KEY = value");
        return;
      }
      // Inside a message, such a line is one cut short or a damaged download.
      sink.broken(at, "the line is not KEY = value, inside the message begun on line " +
                          std::to_string(begins));
      cut = true;
      return;
    }
    const int k = OmmKeyOf(key);
    if (k < 0) {
      if (key == "CCSDS_OMM_VERS") begin(at);
      return;
    }
    std::string_view value = line.substr(eq + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    value = trimmed(value);
    // A unit follows a number; a text (a name, an epoch) is whole: "SAT1 [DTC]" is a name.
    const bool text = k == OBJECT_NAME || k == OBJECT_ID || k == EPOCH || k == CLASSIFICATION_TYPE;
    if (!text && !value.empty() && value.back() == ']') {
      std::size_t unit = platform::find_last_in(value, '[');
      if (unit != std::string_view::npos) value = trimmed(value.substr(0, unit));
    }
    // A message that lacks its first line: values before any CCSDS_OMM_VERS line, or a second
    // name in one message.
    if (!open || (k == OBJECT_NAME && held.given(OBJECT_NAME))) begin(at);
    if (unwanted || value.empty()) return;
    held.set_in_place(k, value);
    // Where a name alone tells, most messages are no configured satellite's: the rest of such
    // a message is read only for where it ends.
    if (k == OBJECT_NAME && name_tells) unwanted = !sink.wants(value, {});
  };
  for (;;) {
    in.lines_in_place('=', take);
    // The values taken stand in the reader's block, or in the last line read, until the next.
    held.keep();
    const std::string_view line = in.next_line();
    if (line.empty() && in.at_end()) break;
    take(line, platform::find_in(line, '='), in.line());
    if (cut) return;
  }
  hand_over();
  if (in.failed()) sink.broken(in.line(), "a read error");
}

}  // namespace download
