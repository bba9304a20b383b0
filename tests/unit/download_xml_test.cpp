// The reader of OMM XML over small downloads held in memory: the NDM layout the catalogues
// send, XML's own ways of writing text, and documents that are cut short or are no OMM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_support.h"
#include "downloads/download.h"

namespace {

using support::ReadCase;
using support::Seen;

// One <omm> as the catalogues lay it out, on a line of its own.
std::string Omm(const std::string& name, const std::string& norad) {
  // The text has a single newline, at its very end, so each call adds exactly one line and the
  // cases can count lines by calls. The name and number go in unescaped, so callers must pass text
  // without markup characters.
  std::string omm = "<omm id=\"CCSDS_OMM_VERS\" version=\"2.0\"><header><CREATION_DATE/></header>";
  omm += "<body><segment><metadata><OBJECT_NAME>" + name + "</OBJECT_NAME>";
  // CENTER_NAME is a key the reader does not hand over, and Handed() leaves it out.
  omm += "<OBJECT_ID>1958-002B</OBJECT_ID><CENTER_NAME>EARTH</CENTER_NAME></metadata>";
  omm += "<data><meanElements><INCLINATION units=\"deg\">34.2443</INCLINATION></meanElements>";
  omm += "<tleParameters><NORAD_CAT_ID>" + norad + "</NORAD_CAT_ID>";
  omm += "<BSTAR>-.22483E-4</BSTAR></tleParameters><userDefinedParameters>";
  // A trap for a reader that goes by the attribute: taking this as NORAD_CAT_ID would replace the
  // real number with 1. The cases pass 5 and 25544, so the mistake would show.
  omm += "<USER_DEFINED parameter=\"NORAD_CAT_ID\">1</USER_DEFINED></userDefinedParameters>";
  return omm + "</data></segment></body></omm>\n";
}
// What the reader hands for it, found at `line`.
std::string Handed(const std::string& name, const std::string& norad, int line) {
  return "omm OBJECT_NAME=" + name +
         ";OBJECT_ID=1958-002B;INCLINATION=34.2443;NORAD_CAT_ID=" + norad + ";BSTAR=-.22483E-4; @" +
         std::to_string(line);
}

// Repeats a text of several characters, which the std::string constructor does only for a single
// one. A hundred thousand times "<a>" makes 300,000 bytes of elements that are opened and never
// closed.
std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// clang-format off
const ReadCase kXmlCases[] = {
    {"an <ndm> of two: attributes and USER_DEFINED passed over, each at the line of its <omm>",
     kDeclaration + "<ndm xmlns:xsi=\"https://www.w3.org/2001/XMLSchema-instance\">\n" +
         Omm("VANGUARD 1", "5") + Omm("ISS (ZARYA)", "25544") + "</ndm>\n",
     {Handed("VANGUARD 1", "5", 3), Handed("ISS (ZARYA)", "25544", 4)}},
    {"one <omm> as the root, after a blank line and without a declaration",
     "\n" + Omm("VANGUARD 1", "5"),
     {Handed("VANGUARD 1", "5", 2)}},
    {"a byte-order mark, and a blank line before the declaration, which must open the document",
     "\xEF\xBB\xBF\n" + kDeclaration + "<ndm>" + Omm("VANGUARD 1", "5") + "</ndm>",
     {Handed("VANGUARD 1", "5", 3)}},
    {"namespace prefixes, declared or not, are dropped",
     "<n:ndm xmlns:n=\"urn:ccsds:ndm\"><n:omm><n:OBJECT_NAME>ISS</n:OBJECT_NAME>"
     "<x:NORAD_CAT_ID>25544</x:NORAD_CAT_ID></n:omm></n:ndm>",
     {"omm OBJECT_NAME=ISS;NORAD_CAT_ID=25544; @1"}},
    {"values laid out on lines of their own, an entity, a character reference and CDATA",
     "<omm>\n  <OBJECT_NAME>\n    A &amp; B&#33; <![CDATA[<C>]]>\n  </OBJECT_NAME>\n"
     "  <EPOCH>\n2020-10-13T04:52:48.472320\n</EPOCH>\n</omm>\n",
     {"omm OBJECT_NAME=A & B! <C>;EPOCH=2020-10-13T04:52:48.472320; @1"}},
    {"an empty value is given, empty; text around a known element's elements is not its value",
     "<omm><OBJECT_NAME/><OBJECT_ID>x<b>y</b>z</OBJECT_ID></omm>",
     {"omm OBJECT_NAME=;OBJECT_ID=xz; @1"}},
    {"values outside an <omm> are no object's",
     "<ndm><NORAD_CAT_ID>1</NORAD_CAT_ID><omm><OBJECT_NAME>ISS</OBJECT_NAME></omm></ndm>",
     {"omm OBJECT_NAME=ISS; @1"}},
    {"a value far longer than any OMM value drops its object, not the next; blanks after one "
     "do not count; one as long as the other forms take is taken",
     "<ndm>\n<omm><OBJECT_NAME>ISS</OBJECT_NAME><BSTAR>" + std::string(65537, '1') +
         "</BSTAR></omm>\n<omm><OBJECT_NAME>" + std::string(65536, 'A') + std::string(300, ' ') +
         "</OBJECT_NAME></omm>\n<omm><OBJECT_NAME>" + std::string(300, 'B') +
         "</OBJECT_NAME></omm></ndm>",
     {"dropped ISS: BSTAR runs over 65536 characters @2",
      "omm OBJECT_NAME=" + std::string(65536, 'A') + "; @3",
      "omm OBJECT_NAME=" + std::string(300, 'B') + "; @4"}},
    {"cut short in the second object: the first is handed, the second is not",
     "<ndm>\n" + Omm("VANGUARD 1", "5") + "<omm><header>\n<CREATION_DATE",
     {Handed("VANGUARD 1", "5", 2), "broken malformed XML: unclosed token @4"}},
    {"tags that do not match",
     "<omm><OBJECT_NAME>ISS</OBJECT_ID></omm>",
     {"broken malformed XML: mismatched tag @1"}},
    // Of the start tag's length, so that only the bytes tell: the last of five, the first of 11.
    {"an end tag as long as its start tag that differs in its last character",
     "<omm><EPOCH>2020</EPOCX></omm>",
     {"broken malformed XML: mismatched tag @1"}},
    {"an end tag as long as its start tag that differs in its first character",
     "<omm><OBJECT_NAME>ISS</XBJECT_NAME></omm>",
     {"broken malformed XML: mismatched tag @1"}},
    {"a root of another name",
     kDeclaration + "<rss><omm><OBJECT_NAME>ISS</OBJECT_NAME></omm></rss>",
     {"broken not an OMM document: its root is <rss> @2"}},
    {"a nest of a hundred thousand elements is refused a few levels down, without a crash",
     "<ndm>" + Repeated("<a>", 100000),
     {"broken nested deeper than 64 elements @1"}},
    {"entities that expand ten million times over are refused",
     "<!DOCTYPE ndm [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
     "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
     "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><omm><OBJECT_NAME>&g;</OBJECT_NAME></omm>",
     {"broken malformed XML: limit on input amplification factor (from DTD and entities) "
      "breached @1"}},
    {"a name in letters beyond ASCII is taken, as expat takes it",
     "<ndm><omm><\xC3\x84 \xC3\xA9t\xC3\xA9='1'/><OBJECT_NAME>ISS</OBJECT_NAME></omm></ndm>",
     {"omm OBJECT_NAME=ISS; @1"}},
    {"the reader's limits, in words of their own: one piece of markup over 1 MiB, at its start",
     "<ndm>\n<!--" + Repeated("x\n", 600000) + "-->\n</ndm>\n",
     {"broken a piece of markup longer than 1 MiB @2"}},
    {"and a document type after more than 1 MiB before the root, which expat would take",
     Repeated("<!--" + std::string(96, 'x') + "-->\n", 11000) + "<!DOCTYPE ndm>\n<ndm/>\n",
     {"broken a document type declaration after more than 1 MiB of comments and instructions "
      "@11001"}},
    {"an external entity is never loaded",
     "<!DOCTYPE omm [<!ENTITY x SYSTEM \"/etc/hostname\">]><omm><OBJECT_NAME>&x;</OBJECT_NAME>"
     "</omm>",
     {"omm OBJECT_NAME=; @1"}},
};
// clang-format on

TEST(ReadXml, Forms) {
  // The entity case grows tenfold at each step: a is 10 characters, b 100, and so on up to g with
  // 10,000,000, from a document of less than a thousand bytes. The length case sets both sides of
  // the limit: 300 digits drop their object, while 256 letters with 300 blanks after them are
  // handed over, without the blanks.
  for (const auto& t : kXmlCases) {
    SCOPED_TRACE(t.why);
    EXPECT_EQ(support::read_download(download::ReadXml, t.bytes).seen, t.seen);
  }
}

// Documents of every kind that the reader tells from well-formed XML, and well-formed ones
// written in XML's rarer ways: it must take and refuse them as expat does, in the same words
// and at the same line, also where a construct spans lines or a 64 KiB piece's end.
const std::string kAgreeing[] = {
    "<omm>",
    "<omm></omm>x",
    "x<omm/>",
    "<omm></b>",
    // "xml" in another case is no instruction's target, refused before the instruction ends.
    "<omm>\n<?Xml a\nb\x01c?></omm>",
    "<omm>\n<?XML?></omm>",
    // An end tag of the open name's length that differs in its last byte, or its first.
    "<ndm><omm><ABC></ABD></omm></ndm>",
    "<ndm><omm><ABCDEF></ABCDEG></omm></ndm>",
    "<ndm><omm><ABCDEFGHIJ></ABCDEFGHIK></omm></ndm>",
    "<ndm><omm><ABCDEFGHIJ></XBCDEFGHIJ></omm></ndm>",
    "<ndm><omm><ABCDEFGHIJKLMNOPQ></ABCDEFGHIJKLMNOPR></omm></ndm>",
    "<omm>&foo;</omm>",
    "<omm>&#0;</omm>",
    "<omm>&#x110000;</omm>",
    "<omm>&#xD800;</omm>",
    "<omm>&#99999999999999999999;</omm>",
    "<omm>&#;</omm>",
    "<omm>& </omm>",
    "<omm>]]></omm>",
    "<omm>]]</omm>",
    "<omm b='1' b='2'/>",
    "<omm b=1/>",
    "<omm\nb='&x;'/>",
    "<omm\nb='&#0;' c='&x;'/>",
    "<omm\nb='1'\nb='&x;'/>",
    "<omm><OBJECT_NAME\nc='&x;'\nc='' d='/></omm>",
    "<omm><!-- a -- b --></omm>",
    "<omm><!-- a ---></omm>",
    "<omm>\x01</omm>",
    "<omm>\xff</omm>",
    "<omm>\xed\xa0\x80</omm>",
    "<omm>\xef\xbf\xbe</omm>",
    "<omm>\xc0\x80</omm>",
    "<omm>\xe2\x82</omm>",
    "<omm><?xml version='1.0'?></omm>",
    "",
    "<omm/><b/>",
    "<omm/>\n<?pi x?>\n<!-- c -->\n",
    "<omm b='<'/>",
    "<omm b='&lt;&#60;' c=\"'\" d='\t\n'/>",
    "<omm></omm >",
    "< omm/>",
    "<omm ></omm>",
    "<omm\nb='1'\n/>",
    "<1a/>",
    "<n:m:omm><x:OBJECT_NAME>A</x:OBJECT_NAME></n:m:omm>",
    "<omm><x:a:b/></omm>",
    "<n:ndm id='12345678901234567890'><n:omm id='12345678901234567890'>"
    "<n:OBJECT_NAME a='12345678901234567890'>ISS</n:OBJECT_NAME></n:omm></n:ndm>",
    "<?xml version='1.0' encoding='ISO-8859-1'?><omm><OBJECT_NAME>\xe9</OBJECT_NAME></omm>",
    "<?xml version='1.0' encoding='utf-8'?><omm/>",
    "<?xml  version=\"1.0\" standalone='yes' ?><omm/>",
    "<?xml encoding='UTF-8'?><omm/>",
    "<?xml version='1.0' standalone='maybe'?><omm/>",
    "<?xml version='2.0'?><omm/>",
    "<?xml version='1 0'?><omm/>",
    "<?xml version='1.0'encoding='UTF-8'?><omm/>",
    "<omm><![CDATA[x]]></omm>",
    "<![CDATA[x]]><omm/>",
    "<omm>\n<b>\n</c>",
    "<omm",
    "<omm>\n<!--",
    "<?pi",
    "<omm>text",
    "<omm b='x",
    "<omm>&amp",
    "<omm b='1'c='2'/>",
    "<?xml version='1.0'?>\n<?xml version='1.0'?><omm/>",
    "<!-- first -->\n<?xml version='1.0'?><omm/>",
    "<omm/>&amp;",
    "<omm/></omm>",
    "<omm><!DOCTYPE a></omm>",
    "<?XML version='1.0'?><omm/>",
    "<?xml-stylesheet href='x'?><omm/>",
    "<omm>\x7f\xc2\x80\xf0\x9f\x9b\xb0</omm>",
    "<omm/ >",
    "<omm / >",
    "<omm><OBJECT_NAME>A&amp;B &#x41;&#66;<![CDATA[&C]]></OBJECT_NAME></omm>",
    "<omm><OBJECT_NAME\n>ISS</OBJECT_NAME\n><EPOCH a='1\n2'\n>\nx\n</EPOCH></omm>",
    "<omm><OBJECT_NAME>" + std::string(70000, 'A') + "</OBJECT_NAME></omm>",
    "<omm><OBJECT_NAME>" + std::string(65530, 'A') +
        "\xe2\x82\xac\xe2\x82\xac</OBJECT_NAME>"
        "</omm>",
    "<omm><" + std::string(65530, 'A') + "/></omm>",
    "<omm><BSTAR a='" + std::string(65530, 'b') + "&amp;&amp;'>1</BSTAR></omm>",
    "<omm>" + std::string(65533, ' ') + "&amp;</omm>",
    "<omm>" + std::string(65533, ' ') + "]]></omm>",
    "<omm>" + std::string(65535, ' ') + "<!-- -->" + "</omm>",
    "<omm><!--" + std::string(70000, '-') + "--></omm>",
    "<!DOCTYPE omm><omm><OBJECT_NAME>ISS</OBJECT_NAME></omm>",
    "<ndm>" + Omm("VANGUARD 1", "5") + "</ndm>\n\n",
    // Names beyond ASCII: expat's letters, taken at a name's start or after it (U+00B7 only
    // after it), in tags, attributes, end tags, instructions and entities, a character cut by a
    // line's end; U+2070, a name's start in XML's fifth edition, is none to expat.
    "<ndm><omm><NAME\xD0\x96>x</NAME\xD0\x96></omm></ndm>",
    "<ndm><omm><\xC3\x84\n\xE4\xB8\x80='1'\xC2\xB7/></omm></ndm>",
    "<ndm><omm><\xC2\xB7"
    "a/></omm></ndm>",
    "<ndm><omm><a\xC2\xB7/></omm></ndm>",
    "<ndm><omm><\xE2\x81\xB0/></omm></ndm>",
    "<ndm><omm><a\xE2\x81\xB0/></omm></ndm>",
    "<ndm><omm><a\xF0\x90\x80\x80/></omm></ndm>",
    "<ndm><omm><\xC3\x84></\xC3\x85></omm></ndm>",
    "<ndm><?\xC3\xA9t\xC3\xA9 x?><omm/></ndm>",
    "<ndm><omm>\n&m\xD1\xBC;</omm></ndm>",
    "<ndm><omm id=\"\n&\xD1\xBC;\"></omm></ndm>",
    "<ndm><omm><a\xC3\n\x84/></omm></ndm>",
    "<\xC3\x84/>",
};

// An object is asked of the sink once it is whole, by its name and number as the fields would
// hold them; one it wants not is handed no further, and one with a value too long to hold is
// dropped without asking. Both readers alike.
TEST(ReadXml, HandsOnlyTheObjectsTheSinkWants) {
  const std::string bytes =
      "<ndm><omm><OBJECT_NAME> AO-07 </OBJECT_NAME><NORAD_CAT_ID>7530"
      "</NORAD_CAT_ID></omm><omm><NORAD_CAT_ID>\n  25544\n</NORAD_CAT_ID>"
      "<OBJECT_NAME>ISS</OBJECT_NAME><EPOCH>2024</EPOCH></omm>"
      "<omm><OBJECT_NAME>ISS</OBJECT_NAME><OBJECT_ID>" +
      std::string(70000, 'x') + "</OBJECT_ID></omm></ndm>";
  for (auto reader : {download::ReadXml, download::ReadXmlWithExpat}) {
    EXPECT_EQ(support::read_download(reader, bytes, support::ChoosySink{}).seen,
              (Seen{"wants AO-07|7530", "wants ISS|25544",
                    "omm OBJECT_NAME=ISS;EPOCH=2024;NORAD_CAT_ID=25544; @1",
                    "dropped ISS: OBJECT_ID runs over 65536 characters @3"}));
  }
}

TEST(ReadXml, TakesAndRefusesAsExpatDoes) {
  for (const std::string& bytes : kAgreeing) {
    SCOPED_TRACE(bytes.substr(0, 80));
    EXPECT_EQ(support::read_download(download::ReadXml, bytes).seen,
              support::read_download(download::ReadXmlWithExpat, bytes).seen);
  }
}

}  // namespace
