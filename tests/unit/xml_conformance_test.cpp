// The W3C XML conformance suite read as a download: every document that needs no entity from
// outside it (ENTITIES="none") is taken or refused by the XML reader as expat, asked here
// directly, judges the same bytes, but for the few where the download's own rules differ. The
// suite is looked for in the environment's VELKRAN4_CONFORMANCE, else in the build's (by
// default ../shared/conformance beside the project's folder); without it the test is skipped.
#include <expat.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "download_support.h"
#include "downloads/download.h"
#include "downloads/xml_scanner.h"

namespace {

struct FreeParser {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

bool ExpatTakes(std::string_view bytes) {
  std::unique_ptr<XML_ParserStruct, FreeParser> parser(XML_ParserCreate(nullptr));
  return XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
         XML_STATUS_OK;
}

// A reader of the scanner that takes every element, and hands what the scanner leaves to expat
// as the program does: whether a fault stopped the reading is all it notes.
struct Judge {
  support::Seen seen;

  template <typename Line>
  bool Start(const download::xml::Tag&, Line) {
    return true;
  }
  void Text(std::string_view) {}
  void End() {}
  void Broken(std::int64_t, const std::string& why) { seen.push_back(why); }
  void Handover(std::string_view opening, std::int64_t, download::Pieces& in) {
    std::string all(opening);
    for (std::string_view p = in.next(); !p.empty(); p = in.next()) all.append(p);
    if (!ExpatTakes(all)) seen.emplace_back("refused by expat");
  }
};

bool ReaderTakes(const std::string& bytes) {
  const auto read = [](download::Pieces& in, Judge& judge) {
    download::xml::Scanner<Judge>(in, judge).Read();
  };
  return support::read_download(read, bytes, Judge{}).seen.empty();
}

// Where the download's rules make a document another one, each with its reason.
const std::set<std::string, std::less<>> kDiffering = {
    // Blanks before the XML declaration are passed over: servers often send a blank line
    // first. The declaration then opens the document, which expat would refuse.
    "sgml02",
    "not-wf-sa-147",
    "o-p01fail1",
    "o-p22fail1",
    // Every CR byte is dropped, as from every file read: in UTF-16 that takes half of each
    // CR away, and the rest is no text expat takes.
    "valid-sa-049",
    "valid-sa-050",
    "valid-sa-051",
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of `name` in the tag `tag`, as the suite's lists write it.
std::string AttributeOf(std::string_view tag, std::string_view name) {
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const bool whole = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\n' ||
                                  tag[at - 1] == '\t' || tag[at - 1] == '\r');
    std::size_t k = at + name.size();
    while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\n')) ++k;
    if (!whole || k + 1 >= tag.size() || tag[k] != '=') continue;
    ++k;
    while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\n')) ++k;
    const char quote = tag[k];
    const std::size_t end = tag.find(quote, k + 1);
    if (end != std::string_view::npos) return std::string(tag.substr(k + 1, end - k - 1));
  }
  return {};
}

struct Document {
  std::string id;
  std::string path;
};

// The documents of one list of the suite, `file`, with ENTITIES="none".
void ListedIn(const std::string& file, std::vector<Document>& out) {
  const std::string text = Slurp(file);
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  std::vector<std::string> bases{folder};
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    if (text.compare(at, 4, "<!--") == 0) {
      at = text.find("-->", at);
      if (at == std::string::npos) break;
      continue;
    }
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    const std::string_view tag(text.data() + at, end - at);
    if (tag.starts_with("<TESTCASES")) {
      bases.push_back(bases.back() + AttributeOf(tag, "xml:base"));
      if (tag.ends_with("/")) bases.pop_back();
    } else if (tag.starts_with("</TESTCASES") && bases.size() > 1) {
      bases.pop_back();
    } else if (tag.starts_with("<TEST ") || tag.starts_with("<TEST\n")) {
      // "none" is the list's default.
      const std::string entities = AttributeOf(tag, "ENTITIES");
      if (entities.empty() || entities == "none") {
        out.push_back({AttributeOf(tag, "ID"), bases.back() + AttributeOf(tag, "URI")});
      }
    }
  }
}

TEST(XmlConformance, AsExpatJudges) {
  const char* given = std::getenv("VELKRAN4_CONFORMANCE");
  const std::string root = given != nullptr ? given : VELKRAN4_CONFORMANCE_DEFAULT;
  const std::string suite = root + "/xmlconf/";
  const std::string catalogue = Slurp(suite + "xmlconf.xml");
  if (catalogue.empty()) GTEST_SKIP() << "no W3C XML conformance suite in " << root;
  std::vector<Document> documents;
  for (std::size_t at = catalogue.find("SYSTEM \""); at != std::string::npos;
       at = catalogue.find("SYSTEM \"", at + 1)) {
    const std::size_t from = at + 8;
    const std::string list = catalogue.substr(from, catalogue.find('"', from) - from);
    if (list.ends_with(".xml")) ListedIn(suite + list, documents);
  }
  ASSERT_GT(documents.size(), 1000U);
  std::set<std::string, std::less<>> differing;
  for (const Document& d : documents) {
    const std::string bytes = Slurp(d.path);
    if (ExpatTakes(bytes) == ReaderTakes(bytes)) continue;
    differing.insert(d.id);
    EXPECT_TRUE(kDiffering.contains(d.id))
        << d.id << " (" << d.path.substr(suite.size()) << "): expat "
        << (ExpatTakes(bytes) ? "takes" : "refuses") << " it";
  }
  for (const std::string& id : kDiffering) {
    EXPECT_TRUE(differing.contains(id)) << id << " is read as expat reads it now";
  }
}

}  // namespace
