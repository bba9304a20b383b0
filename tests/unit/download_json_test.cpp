// The reader of OMM JSON over small downloads held in memory: the forms the catalogues send,
// their quirks, and downloads that are cut short or are no OMM at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "download_support.h"
#include "downloads/download.h"

namespace {

using support::ReadCase;
using support::Seen;

// clang-format off
const ReadCase kJsonCases[] = {
    {"an array, numbers as numbers: each keeps its own text, trailing zeros and exponent",
     "[{\"OBJECT_NAME\":\"ISS (ZARYA)\",\"NORAD_CAT_ID\":25544,\"MEAN_MOTION\":15.49520000,"
     "\"BSTAR\":1.1382E-3,\"MEAN_MOTION_DDOT\":0},\n"
     "{\"OBJECT_NAME\":\"AO-07\",\"ECCENTRICITY\":-0.0,\"REV_AT_EPOCH\":-12}]\n",
     {"omm OBJECT_NAME=ISS (ZARYA);MEAN_MOTION=15.49520000;NORAD_CAT_ID=25544;BSTAR=1.1382E-3;"
      "MEAN_MOTION_DDOT=0; @1",
      "omm OBJECT_NAME=AO-07;ECCENTRICITY=-0.0;REV_AT_EPOCH=-12; @2"}},
    {"one object over many lines, numbers as strings with blanks: the line of its brace",
     "\n{\n  \"NORAD_CAT_ID\": \" 25544 \",\n  \"EPOCH\": \"2008-09-20T12:25:40.104192\"\n}\n",
     {"omm EPOCH=2008-09-20T12:25:40.104192;NORAD_CAT_ID=25544; @2"}},
    {"null is no value; unknown keys, nested values and known keys inside them are passed over",
     "[{\"OBJECT_NAME\":\"ISS\",\"EPOCH\":null,\"DECAY_DATE\":null,\"BSTAR\":{\"NORAD_CAT_ID\":1},"
     "\"X\":[1,[2,{\"OBJECT_ID\":\"x\"}]],\"MEAN_MOTION\":true,\"NORAD_CAT_ID\":\"25544\"}]",
     {"omm OBJECT_NAME=ISS;NORAD_CAT_ID=25544; @1"}},
    {"integers beyond 64 bits signed keep their digits, beyond 64 bits at all too",
     "{\"NORAD_CAT_ID\":18446744073709551615,\"ELEMENT_SET_NO\":123456789012345678901234}",
     {"omm NORAD_CAT_ID=18446744073709551615;ELEMENT_SET_NO=123456789012345678901234; @1"}},
    {"escapes in a string, a byte-order mark before the array",
     "\xEF\xBB\xBF[{\"OBJECT_NAME\":\"A\\u0026B \\\"C\\\"\"}]",
     {"omm OBJECT_NAME=A&B \"C\"; @1"}},
    {"SatNOGS DB's rows: each a 3LE set, its \"0 \" dropped, the blanks after a line too, its "
     "OMM-like keys passed over; a line escaped is read the general way",
     "[{\"tle0\": \"0 ISS (ZARYA)\", \"tle1\": \"1 25544U  \", \"tle2\": \"2 25544\", "
     "\"norad_cat_id\": 25544, \"NORAD_CAT_ID\": 1},\n"
     "{\"tle1\": \"\\u0031 7530U\", \"tle0\": \"AO-07\", \"tle2\": \"2 7530\"}, {\"tle0\": \"SAT\"}]\n",
     {"tle ISS (ZARYA)|1 25544U|2 25544 @1", "tle AO-07|1 7530U|2 7530 @2", "tle SAT|| @2"}},
    {"an empty array holds no object", "[ ]\n", {}},
    {"cut short in the second object: the first is handed, the second is not",
     "[{\"OBJECT_NAME\":\"ISS\"},\n{\"OBJECT_NAME\":\"AO-07\",\n\"NORAD_CAT_ID\":",
     {"omm OBJECT_NAME=ISS; @1",
      "broken malformed JSON: the download ends where a value belongs @3"}},
    {"something after the array",
     "[{\"OBJECT_NAME\":\"ISS\"}]\n]",
     {"omm OBJECT_NAME=ISS; @1",
      "broken malformed JSON: ']' after the end of the download's value @2"}},
    {"a single value is no OMM download", "\"ISS\"",
     {"broken the download is a string, not an OMM object or an array of them @1"}},
    {"an array of something else than objects: the objects before it are handed",
     "[{\"OBJECT_NAME\":\"ISS\"},\n25544]",
     {"omm OBJECT_NAME=ISS; @1", "broken the array holds a number where an OMM object belongs @2"}},
    {"nor is an array of arrays", "[[{\"OBJECT_NAME\":\"ISS\"}]]",
     {"broken the array holds an array where an OMM object belongs @1"}},
    {"a nest of a million arrays in an object is refused a few levels down, without a crash",
     "{\"OBJECT_NAME\":\"ISS\",\"X\":" + std::string(1000000, '['),
     {"broken nested deeper than 64 levels @1"}},
    {"a value longer than any OMM value is not held whole: its object is dropped, not the next",
     "[{\"OBJECT_NAME\":\"" + std::string(100000, 'A') + "\"},\n{\"OBJECT_NAME\":\"ISS\",\"X\":\"" +
         std::string(100000, 'B') + "\"}]",
     {"dropped : OBJECT_NAME runs over 65536 characters @1", "omm OBJECT_NAME=ISS; @2"}},
    {"-0 keeps its sign, as a number of any other form does; 1e400 keeps its text",
     "[{\"MEAN_MOTION_DOT\":-0,\"BSTAR\":-0.0,\"MEAN_MOTION_DDOT\":1e400,\"REV_AT_EPOCH\":0}]",
     {"omm REV_AT_EPOCH=0;BSTAR=-0.0;MEAN_MOTION_DOT=-0;MEAN_MOTION_DDOT=1e400; @1"}},
    {"blanks between tokens, however many, are JSON",
     "[" + std::string(200000, ' ') + "{\"OBJECT_NAME\"" + std::string(70000, '\t') +
         ":\"ISS\"}" + std::string(100000, '\n') + "]",
     {"omm OBJECT_NAME=ISS; @1"}},
    {"escapes of characters beyond 65535 as surrogate pairs, UTF-8 as it is",
     "{\"OBJECT_NAME\":\"\\ud83d\\udef0 \xD0\x96" "1 \\u00e9\\/\\b\"}",
     {"omm OBJECT_NAME=\xF0\x9F\x9B\xB0 \xD0\x96" "1 \xC3\xA9/\b; @1"}},
};
// clang-format on

// What RFC 8259 does not allow is refused, with the line it is on.
struct Malformed {
  const char* bytes;
  const char* said;
};
const Malformed kMalformed[] = {
    {"[{\"OBJECT_NAME\":\"ISS\"},]", "']' where a value belongs"},
    {"{\"OBJECT_NAME\" \"ISS\"}", "'\"' where ':' belongs"},
    {"{\"OBJECT_NAME\":\"ISS\" \"EPOCH\":1}", "'\"' where ',' or '}' belongs"},
    {"{OBJECT_NAME:1}", "'O' where a key belongs"},
    {"{\"NORAD_CAT_ID\":01}", "'1' right after a number"},
    {"{\"NORAD_CAT_ID\":1.}", "a number without digits after its point"},
    {"{\"NORAD_CAT_ID\":1e}", "a number without digits in its exponent"},
    {"{\"NORAD_CAT_ID\":-}", "a number without digits"},
    {"{\"NORAD_CAT_ID\":+1}", "'+' where a value belongs"},
    {"{\"NORAD_CAT_ID\":.5}", "'.' where a value belongs"},
    {"{\"NORAD_CAT_ID\":1x}", "'x' right after a number"},
    {"{\"NORAD_CAT_ID\":tru}", "a word that is not true, false or null"},
    {"{\"NORAD_CAT_ID\":nulls}", "'s' right after null"},
    {"{\"OBJECT_NAME\":\"A\\x\"}", "an escape that JSON has not: a backslash before 'x'"},
    {"{\"OBJECT_NAME\":\"A\\u12\"}", "a Unicode escape without four hexadecimal digits"},
    {"{\"OBJECT_NAME\":\"\\udc00\"}", "a Unicode escape of a second surrogate without a first"},
    {"{\"OBJECT_NAME\":\"\\ud800x\"}", "a Unicode escape of a first surrogate without a second"},
    {"{\"OBJECT_NAME\":\"A\tB\"}", "a control character inside a string"},
    {"{\"OBJECT_NAME\":\"\xC0\xAF\"}", "a byte that is no UTF-8 inside a string"},
    {"{\"OBJECT_NAME\":\"\xED\xA0\x80\"}", "a byte that is no UTF-8 inside a string"},
    {"{\"OBJECT_NAME\":\"\xF4\x90\x80\x80\"}", "a byte that is no UTF-8 inside a string"},
    {"{\"OBJECT_NAME\":\"\xE2\x82\"}", "a byte that is no UTF-8 inside a string"},
    {"{\"OBJECT_NAME\":\"ISS", "the download ends inside a string"},
    {"[{\"OBJECT_NAME\":\"ISS\"}", "the download ends inside an array"},
    {"{\"OBJECT_NAME\":\"ISS\"} {}", "'{' after the end of the download's value"},
};

TEST(ReadJson, RefusesWhatIsNoJson) {
  for (const Malformed& m : kMalformed) {
    // As the object's first member, and after a member: members after the first of an object
    // are read another way where they are as the catalogues write them.
    std::string later = m.bytes;
    if (std::size_t brace = later.find("{\""); brace != std::string::npos) {
      later.insert(brace + 1, "\"OBJECT_ID\":\"1998-067A\" , ");
    }
    for (const std::string& bytes : {std::string(m.bytes), later}) {
      SCOPED_TRACE(bytes);
      Seen seen = support::read_download(download::ReadJson, bytes).seen;
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), std::string("broken malformed JSON: ") + m.said + " @1");
    }
  }
}

// A sink that wants only ISS whole is asked for each object with its name and number as its
// fields would hold them, the last of a key kept, whichever way each member was read; what it
// wants not is handed no further.
TEST(ReadJson, HandsOnlyTheObjectsTheSinkWants) {
  const std::string bytes =
      "[{\"OBJECT_NAME\":\"X\",\"NORAD_CAT_ID\":1,\"OBJECT_NAME\":\"ISS\"},\n"
      "{\"OBJECT_NAME\":\"ISS\",\"NORAD_CAT_ID\":2,\"OBJECT_NAME\":\"A\\u0042\"},\n"
      "{\"NORAD_CAT_ID\":\"3\",\"OBJECT_NAME\":\"ISS\",\"EPOCH\":null}]";
  EXPECT_EQ(support::read_download(download::ReadJson, bytes, support::ChoosySink{}).seen,
            (Seen{"wants ISS|1", "omm OBJECT_NAME=ISS;NORAD_CAT_ID=1; @1", "wants AB|2",
                  "wants ISS|3", "omm OBJECT_NAME=ISS;NORAD_CAT_ID=3; @3"}));
}

TEST(ReadJson, Forms) {
  for (const auto& t : kJsonCases) {
    SCOPED_TRACE(t.why);
    // The whole list is compared, in order, so an extra record fails as surely as a missing one.
    // This is how the cases with a break also show that the objects before it were handed first,
    // and that nothing followed it. The wording after "malformed JSON:" is compared letter for
    // letter too.
    EXPECT_EQ(support::read_download(download::ReadJson, t.bytes).seen, t.seen);
  }
}

// Members read straight from the piece (a key, then a plain string or a number) give what the
// general way gives: the same objects with the first character of every string written as an
// escape, which sends each member the general way, are read alike, wanted or not.
TEST(ReadJson, QuickMembersAreMembersReadTheGeneralWay) {
  const char* const kNumbers[] = {"0", "-0", "15.5", "-1.6E-7", "2e+10", "0.000123", "7"};
  std::string quick = "[";
  for (int i = 0; i < 400; ++i) {
    const std::string name = i % 3 == 0 ? "ISS" : "SAT " + std::to_string(i);
    quick += std::string(i > 0 ? ",\n" : "") + "{\"OBJECT_NAME\":\"" + name +
             "\", \"NORAD_CAT_ID\" : " + std::to_string(i) + ",\"EPOCH\":\"2024-01-01T00:00:00\"," +
             "\"MEAN_MOTION\":" + kNumbers[i % 7] + ",\"BSTAR\":\"" + kNumbers[(i + 3) % 7] +
             "\",\"COMMENT\":\"x\"" + (i % 5 == 0 ? ",\"OBJECT_NAME\":\"ISS\"" : "") + "}";
  }
  quick += "]\n";
  // Each string's first character as \u00XX.
  std::string general;
  bool open = false;
  for (std::size_t k = 0; k < quick.size(); ++k) {
    general += quick[k];
    if (quick[k] != '"') continue;
    open = !open;
    if (open && quick[k + 1] != '"') {
      static const char kHex[] = "0123456789ABCDEF";
      const auto c = static_cast<unsigned char>(quick[++k]);
      general += std::string("\\u00") + kHex[c >> 4] + kHex[c & 15];
    }
  }
  ASSERT_NE(general, quick);
  const Seen seen = support::read_download(download::ReadJson, quick).seen;
  EXPECT_EQ(seen.size(), 400u);
  EXPECT_EQ(support::read_download(download::ReadJson, general).seen, seen);
  EXPECT_EQ(support::read_download(download::ReadJson, general, support::ChoosySink{}).seen,
            support::read_download(download::ReadJson, quick, support::ChoosySink{}).seen);
}

// The catalogues send the whole array on one line, far longer than a piece: keys and values
// are cut between pieces, and every object is still read whole, on line 1.
TEST(ReadJson, OneLineLongerThanAPiece) {
  // With this count the text comes to 222,782 bytes. An object takes 66 characters plus its number
  // twice, so 74 for a number of four digits, and a comma stands between two objects.
  const int kObjects = 3000;
  std::string bytes = "[";
  for (int i = 0; i < kObjects; ++i) {
    // The comma goes before each object but the first, since JSON allows none after the last.
    if (i > 0) bytes += ",";
    // The number goes in bare and the mean motion as a string, so both ways of writing a value run
    // over the cuts. Object 7 reads {"OBJECT_NAME":"SAT
    // 7","NORAD_CAT_ID":7,"MEAN_MOTION":"15.49520000"}.
    bytes += R"({"OBJECT_NAME":"SAT )" + std::to_string(i) + R"(","NORAD_CAT_ID":)" +
             std::to_string(i) + R"(,"MEAN_MOTION":"15.49520000"})";
  }
  bytes += "]\n";
  // Guards the premise of the test: if kPiece grows until the text fits in two pieces, this stops
  // the test, and kObjects has to grow with it.
  ASSERT_GT(bytes.size(), 2 * download::Pieces::kPiece);
  support::RecordingSink sink = support::read_download(download::ReadJson, bytes);
  // An assertion that ends the test, because the loop below indexes objects up to kObjects - 1.
  ASSERT_EQ(sink.objects.size(), std::size_t{kObjects});
  // seen also takes dropped and broken records, so the same count here means that none was
  // reported beside the objects.
  EXPECT_EQ(sink.seen.size(), std::size_t{kObjects});
  for (int i = 0; i < kObjects; ++i) {
    const download::OmmFields& f = sink.objects[static_cast<std::size_t>(i)];
    SCOPED_TRACE(i);
    // The values differ from object to object, so one lost, doubled or joined wrongly at a cut
    // shows up at its own index.
    EXPECT_EQ(f.value[download::OBJECT_NAME], "SAT " + std::to_string(i));
    EXPECT_EQ(f.value[download::NORAD_CAT_ID], std::to_string(i));
    EXPECT_EQ(f.value[download::MEAN_MOTION], "15.49520000");
    EXPECT_EQ(f.line, 1);
  }
}

// JSONTestSuite's documents, each as the value of a member no OMM key names: every one that
// JSON takes (y_) leaves the object as it is without it, and every one that it refuses (n_)
// refuses the download. VELKRAN4_CONFORMANCE in the environment names another place.
TEST(ReadJson, JsonTestSuiteAsAMembersValue) {
  const char* env = std::getenv("VELKRAN4_CONFORMANCE");
  const std::filesystem::path dir =
      std::filesystem::path(env != nullptr ? env : VELKRAN4_CONFORMANCE) / "JSONTestSuite" /
      "test_parsing";
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
    GTEST_SKIP() << dir.string() << " is not there: JSONTestSuite is not on this machine";
  }
  const std::string before = "[{\"OBJECT_NAME\":\"ISS\",\"X\":";
  const std::string after = ",\"NORAD_CAT_ID\":25544}]\n";
  const Seen without =
      support::read_download(download::ReadJson,
                             "[{\"OBJECT_NAME\":\"ISS\",\"NORAD_CAT_ID\":25544}]\n")
          .seen;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::size_t taken = 0;
  std::size_t refused = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    const bool good = name.rfind("y_", 0) == 0;
    if (!good && name.rfind("n_", 0) != 0) continue;  // i_: either is allowed
    std::ifstream in(file, std::ios::binary);
    const std::string doc{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SCOPED_TRACE(name);
    const Seen seen = support::read_download(download::ReadJson, before + doc + after).seen;
    if (good) {
      EXPECT_EQ(seen, without);
      ++taken;
    } else {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back().rfind("broken ", 0), 0U) << seen.back();
      ++refused;
    }
  }
  EXPECT_GT(taken, 0U);
  EXPECT_GT(refused, 0U);
}

}  // namespace
