// Fuzzes the reader of OMM XML against expat: over any download, what the reader hands on
// (objects, dropped objects, the fault that stops it and its line) is what expat's reading of
// the same bytes hands on. Of a document that is not well-formed the line must agree, not the
// words: expat tells apart more kinds of fault before the root. After the root, or where the
// download ends inside a character, that there is a fault is all that must agree: expat reads
// on in tokens of a DTD there, and may place the fault lines later. The input is one flag byte,
// whose bits 0 to 2 choose how many bytes each read moves, then the download.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/download.h"
#include "harness.h"
#include "platform/dos_text.h"
#include "scratch.h"

namespace {

constexpr std::string_view kJunk = "junk after document element";

struct Recording : download::Sink {
  std::vector<std::string> seen;
  std::string said;  // the words of the fault, as they were

  void tle(std::string_view, std::string_view, std::string_view, std::int64_t) override {
    seen.emplace_back("tle");
  }
  void omm(const download::OmmFields& f) override {
    std::string s = "omm @" + std::to_string(f.line);
    for (int k = 0; k < download::kOmmKeys; ++k) {
      if (f.given[k]) s += ";" + std::to_string(k) + "=" + f.value[k];
    }
    seen.push_back(s);
  }
  void dropped(std::int64_t line, std::string_view name, std::string_view number,
               std::string_view why) override {
    seen.push_back("dropped @" + std::to_string(line) + " " + std::string(name) + "|" +
                   std::string(number) + ": " + std::string(why));
  }
  void broken(std::int64_t line, std::string_view why) override {
    said = why;
    if (why.starts_with("malformed XML: ")) why = "malformed XML";
    seen.push_back("broken @" + std::to_string(line) + ": " + std::string(why));
  }
};

template <typename Reader>
std::vector<std::string> Read(Reader reader, std::size_t chunk, std::string& said) {
  fuzz::chunk_io io(chunk);
  platform::dos_reader in;
  int fd = open("download.xml", O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0 && in.open(fd, io));
  download::Pieces pieces(in);
  // As the selection does: blank pieces are passed over, the first other one given again.
  for (std::string_view p = pieces.next(); !p.empty(); p = pieces.next()) {
    if (p.find_first_not_of(" \t\n") != std::string_view::npos) break;
  }
  pieces.unread();
  Recording sink;
  reader(pieces, sink);
  said = sink.said;
  return sink.seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::make_scratch("xml_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::enter_empty_scratch();
  const std::size_t chunk = fuzz::chunk_size(data[0]);
  fuzz::put_file("download.xml",
                 std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::string ours_said;
  std::string expat_said;
  const std::vector<std::string> ours = Read(download::ReadXml, chunk, ours_said);
  const std::vector<std::string> expat = Read(download::ReadXmlWithExpat, chunk, expat_said);
  // After the root, expat reads on in tokens of a DTD, and may find the fault lines later.
  // So with a character cut by the end of the download, which expat may place anywhere.
  const auto loose = [](const std::string& said) {
    return said.ends_with(kJunk) || said.ends_with("partial character");
  };
  if ((loose(ours_said) || loose(expat_said)) && ours != expat) {
    FUZZ_CHECK(expat.size() == ours.size() && ours.back().starts_with("broken @") &&
               expat.back().starts_with("broken @") &&
               std::equal(ours.begin(), ours.end() - 1, expat.begin()));
    FUZZ_CHECK(fchdir(fuzz::home_fd) == 0);
    return 0;
  }
  if (ours != expat) {
    for (const std::string& s : ours) {
      std::fprintf(stderr, "ours:  %s\n", s.substr(0, 200).c_str());
    }
    for (const std::string& s : expat) {
      std::fprintf(stderr, "expat: %s\n", s.substr(0, 200).c_str());
    }
    std::fprintf(stderr, "ours said: %s\nexpat said: %s\n", ours_said.c_str(), expat_said.c_str());
  }
  FUZZ_CHECK(ours == expat);
  FUZZ_CHECK(fchdir(fuzz::home_fd) == 0);
  return 0;
}
