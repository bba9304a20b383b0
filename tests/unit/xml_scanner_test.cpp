// The scanner of XML as its reader sees it: each start tag with its attributes, text, end tag,
// fault and handover to expat, in the order read, over documents cut into pieces.
#include "downloads/xml_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "download_support.h"
#include "downloads/download.h"

namespace {

using support::Seen;

// A reader that writes down, a line each, what the scanner hands it; it refuses a tag named
// "stop".
struct Recorder {
  Seen seen;

  template <typename Line>
  bool Start(const download::xml::Tag& tag, Line line) {
    std::string s = "start " + std::string(tag.name) + (tag.prefixed ? " prefixed" : "");
    for (const download::xml::Attribute& a : tag.attributes) {
      s.append(" ").append(a.name).append("=").append(a.value);
    }
    seen.push_back(s + " @" + std::to_string(line()));
    if (tag.name == "stop") {
      seen.emplace_back("refused");
      return false;
    }
    return true;
  }
  void Text(std::string_view text) {
    // Text comes in runs, as the pieces and references cut it: one line for each run in a row.
    if (seen.empty() || !seen.back().starts_with("text ")) seen.emplace_back("text ");
    seen.back() += text;
  }
  void End() { seen.emplace_back("end"); }
  void Broken(std::int64_t line, const std::string& why) {
    seen.push_back("broken " + why + " @" + std::to_string(line));
  }
  void Handover(std::string_view opening, std::int64_t first_line, download::Pieces&) {
    seen.push_back("expat " + std::string(opening.substr(0, 12)) + " @" +
                   std::to_string(first_line));
  }
};

Seen Scanned(const std::string& bytes) {
  const auto read = [](download::Pieces& in, Recorder& r) {
    download::xml::Scanner<Recorder>(in, r).Read();
  };
  return support::read_download(read, bytes, Recorder{}).seen;
}

struct ScanCase {
  const char* why;
  std::string bytes;
  Seen seen;
};

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

const std::string kLong(70000, 'x');  // longer than a piece: what follows it is cut

// clang-format off
const ScanCase kScanCases[] = {
    {"tags with their attributes as written, an empty element, references replaced in text, "
     "CDATA, comments and instructions passed over",
     "<?xml version=\"1.0\"?>\n<n:ndm a=\"1 &amp; 2\" b='x'>\n<!-- c --><?pi x?>"
     "<e/>A&lt;&#x42;<![CDATA[<C>]]></n:ndm>\n",
     {"start n:ndm prefixed a=1 &amp; 2 b=x @2", "text \n", "start e @3", "end",
      "text A<B<C>", "end"}},
    {"a tag cut by a piece's end is handed whole once, at its own line",
     "<ndm>" + kLong + "\n<omm id=\"" + kLong + "\">y</omm></ndm>",
     {"start ndm @1", "text " + kLong + "\n", "start omm id=" + kLong + " @2", "text y", "end",
      "end"}},
    {"a fault stops the scan, said at its line",
     "<ndm>\n<a>\n</b></ndm>",
     {"start ndm @1", "text \n", "start a @2", "text \n",
      "broken malformed XML: mismatched tag @3"}},
    {"the reader's refusal stops the scan, with nothing more handed",
     "<ndm><stop/><a/></ndm>",
     {"start ndm @1", "start stop @1", "refused"}},
    {"a document type is handed to expat, with the document from its first byte",
     "\n<?xml version=\"1.0\"?><!DOCTYPE ndm><ndm/>",
     {"expat <?xml versio @2"}},
    {"the opening's fault is expat's to say",
     "<?xml version=\"1.0\"?>\n<ndm a=\"1\" a=\"2\"/>",
     {"expat <?xml versio @1"}},
    {"no more elements are kept open than a document needs: the 65th is refused",
     Repeated("<a>", 65),
     [] {
       Seen seen(64, "start a @1");
       seen.emplace_back("broken nested deeper than 64 elements @1");
       return seen;
     }()},
};
// clang-format on

TEST(XmlScanner, HandsItsReaderWhatItReads) {
  for (const ScanCase& t : kScanCases) {
    SCOPED_TRACE(t.why);
    EXPECT_EQ(Scanned(t.bytes), t.seen);
  }
}

// Constructs over many lines, gathered a block of whole lines at a time, read as they are read a
// line at a time (CR LF lines are): the same, faults said at the same lines.
TEST(XmlScanner, ConstructsOverManyLinesAsReadALineAtATime) {
  const std::string lines = Repeated("x\n", 40000);
  std::string attributes;
  for (int a = 0; a < 20000; ++a) attributes += " a" + std::to_string(a) + "='&amp;'\n";
  const struct {
    std::string bytes;
    std::size_t seen;
    std::string last;
  } cases[] = {
      {"<ndm><!--" + lines + "--><a/>\n</b>", 5, "broken malformed XML: mismatched tag @40002"},
      {"<ndm><![CDATA[" + lines + "]]>\n\x01", 3,
       "broken malformed XML: not well-formed (invalid "
       "token) @40002"},
      {"<ndm><?pi " + lines + "?>\n<a v='" + lines + "'/>\n</ndm>", 6, "end"},
      {"<ndm>\n<a\n" + attributes + " a7='x'/>\n</ndm>", 3,
       "broken malformed XML: duplicate attribute @20003"},
      {"<ndm>\n<a\n" + attributes + " b='&bad;'\n a1='x'/>\n</ndm>", 3,
       "broken malformed XML: undefined entity @2"},
  };
  for (const auto& t : cases) {
    const Seen lf = Scanned(t.bytes);
    ASSERT_EQ(lf.size(), t.seen);
    EXPECT_EQ(lf.back(), t.last);
    std::string crlf;
    for (char c : t.bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Scanned(crlf), lf);
  }
}

}  // namespace
