// What the readers of downloads are tested through: a download held in memory, read by one
// form's reader into a sink that writes down, a line each, everything it was handed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "downloads/download.h"
#include "support.h"

namespace support {

// A download and what its reader must hand over, in the RecordingSink's words.
using Seen = std::vector<std::string>;
struct ReadCase {
  const char* why;
  std::string bytes;
  Seen seen;
};

struct RecordingSink : download::Sink {
  // "tle NAME|LINE1|LINE2 @L", "omm KEY=VALUE;... @L", "dropped NAME: WHY @L", "broken WHY @L"
  std::vector<std::string> seen;
  std::vector<download::OmmFields> objects;

  void tle(std::string_view name, std::string_view line1, std::string_view line2,
           std::int64_t line) override {
    seen.push_back("tle " + std::string(name) + "|" + std::string(line1) + "|" +
                   std::string(line2) + " @" + std::to_string(line));
  }
  void omm(const download::OmmFields& f) override {
    std::string s = "omm ";
    for (int k = 0; k < download::kOmmKeys; ++k) {
      if (!f.given[k]) continue;
      s += download::OmmKeyName(k);
      s += "=" + f.value[k] + ";";
    }
    seen.push_back(s + " @" + std::to_string(f.line));
    objects.push_back(f);
  }
  void dropped(std::int64_t line, std::string_view name, std::string_view /*number*/,
               std::string_view why) override {
    seen.push_back("dropped " + std::string(name) + ": " + std::string(why) + " @" +
                   std::to_string(line));
  }
  void broken(std::int64_t line, std::string_view why) override {
    seen.push_back("broken " + std::string(why) + " @" + std::to_string(line));
  }
};

// A sink that wants only ISS whole, and writes down what it was asked ("wants NAME|NUMBER");
// `by_name`: its names alone tell, as where no velkran4.ids asks for numbers.
struct ChoosySink : RecordingSink {
  explicit ChoosySink(bool names_tell = false) : by_name(names_tell) {}
  bool by_name;
  bool name_tells() const override { return by_name; }
  bool wants(std::string_view name, std::string_view number) override {
    seen.push_back("wants " + std::string(name) + "|" + std::string(number));
    return name == "ISS";
  }
};

// Reads `bytes` with `reader`, as the selection does: the form is told from the first piece
// that holds more than blanks, which the reader then gets again.
template <typename Reader, typename Sink = RecordingSink>
Sink read_download(Reader reader, const std::string& bytes, Sink sink = {}) {
  platform::dos_reader in;
  int fd = file_holding(bytes);
  if (fd < 0 || !in.open(fd, platform::system_io())) {
    sink.seen.push_back("cannot open");
    return sink;
  }
  download::Pieces pieces(in);
  for (std::string_view p = pieces.next(); !p.empty(); p = pieces.next()) {
    if (p.find_first_not_of(" \t\n") != std::string_view::npos) break;
  }
  pieces.unread();
  reader(pieces, sink);
  return sink;
}

}  // namespace support
