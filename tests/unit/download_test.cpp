// The readers of downloads that are our own (3LE text, OMM as CSV and as KVN) and the one place
// that tells a download's form, over small downloads held in memory.
#include "downloads/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "download_support.h"

namespace {

using support::ReadCase;
using support::Seen;

// A well-formed pair of element lines, 69 characters each, which the 3LE cases put together with
// names, blanks and line ends. Both strings are built at start-up in the order they are defined,
// so they must stand above kTleCases, whose rows copy them.
const std::string kL1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kL2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

struct FormCase {
  const char* why;
  std::string first;
  download::Form form;
};
const FormCase kFormCases[] = {
    {"a JSON array", "[{\"OBJECT_NAME\":\"ISS\"}", download::Form::json},
    {"one JSON object, indented", "  {\n", download::Form::json},
    {"XML", "<?xml version=\"1.0\"?>\n", download::Form::xml},
    {"an HTML page is no XML", "<!DOCTYPE HTML PUBLIC>\n", download::Form::html},
    {"nor is a bare html element", "<html><body>502</body></html>\n", download::Form::html},
    {"KVN begins with its version", "CCSDS_OMM_VERS = 2.0\n", download::Form::kvn},
    {"a CSV header names its columns", "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION\n",
     download::Form::csv},
    {"in any order, quoted", "\"NORAD_CAT_ID\",\"OBJECT_NAME\"\n", download::Form::csv},
    {"a 3LE name with a comma is no header", "CUBESAT, 3U\n", download::Form::tle},
    {"a server's reply is told as one, without its line end", "No GP data found",
     download::Form::no_data},
    // Space-Track's column order, saved again without the quotes it is served with.
    {"a CSV header that begins with CCSDS_OMM_VERS",
     "CCSDS_OMM_VERS,COMMENT,CREATION_DATE,ORIGINATOR,OBJECT_NAME,OBJECT_ID,EPOCH\n",
     download::Form::csv},
    {"a CSV header that begins with COMMENT", "COMMENT,OBJECT_NAME,NORAD_CAT_ID\n",
     download::Form::csv},
    {"the same as served, quoted", "\"CCSDS_OMM_VERS\",\"COMMENT\",\"OBJECT_NAME\"\n",
     download::Form::csv},
    {"a KVN comment that names keys is no CSV header", "COMMENT OBJECT_NAME, NORAD_CAT_ID\n",
     download::Form::kvn},
    {"KVN without blanks around its =", "CCSDS_OMM_VERS=3.0\n", download::Form::kvn},
    {"a JSON object's first key on the next line", "{\n\"OBJECT_NAME\": \"ISS\"\n",
     download::Form::json},
    {"a 2LE download", kL1 + "\n" + kL2 + "\n", download::Form::tle},
};

// 3LE downloads whose first name begins as another form does: their element lines tell.
const char* const kFirstNames[] = {"<CUBESAT>",
                                   "[SAT-1]",
                                   "{SAT}",
                                   "COMMENT SAT",
                                   "CCSDS_OMM_VERS 2",
                                   "CCSDS_OMM_VERS = SAT",
                                   "OBJECT_NAME, X",
                                   "[",
                                   "<html>",
                                   "{\"a\": 1}"};

// The first three lines of `text` that hold more than blanks.
download::Form FormOfText(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size() && lines.size() < 3;) {
    std::size_t end = std::min(text.find('\n', from), text.size());
    std::string line = text.substr(from, end - from);
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    from = end + 1;
  }
  lines.resize(3);
  return download::FormOf(lines[0], lines[1], lines[2]);
}

// What a download script may save in a download's place: told by its content, no reader run,
// and said as what it is, the reply quoted.
struct NoSetsCase {
  const char* why;
  std::string first;
  download::Form form;
  const char* said;  // a part of what the summary says of it
};
const NoSetsCase kNoSetsCases[] = {
    {"CelesTrak's reply that nothing changed: the download it means and its time",
     "GP data has not updated since your last successful download of GROUP=amateur at "
     "2026-12-25 03:00:00 UTC. Data is updated once every 2 hours.\n",
     download::Form::not_updated,
     "not changed since this station's last good download of GROUP=amateur, at 2026-12-25 "
     "03:00:00 UTC: that download is the one to use"},
    {"the same, worded otherwise: no time made up", "GP data has not updated lately\n",
     download::Form::not_updated, "last good download: that download is the one to use"},
    {"nothing found: TLE leaves out 100000 and up", "No GP data found\n", download::Form::no_data,
     "\"No GP data found\": the request found no object; a TLE request leaves out objects 100000 "
     "and up, which come only as OMM: fetch CSV"},
    {"a query refused, quoted", "Invalid query: \"FORMAT=tle2\"\n", download::Form::invalid_query,
     "the provider refused the request: \"Invalid query: \"FORMAT=tle2\"\""},
    {"Space-Track's error in an array, its escapes undone",
     "[{\"error\":\"You've violated your query rate limit. Please refer to our Acceptable Use "
     "guidelines.\"}]\n",
     download::Form::json_error,
     "refused the request: \"You've violated your query rate limit. Please refer to our "
     "Acceptable Use guidelines.\""},
    {"alone over lines", "{\n  \"error\" : \"a \\\"b\\\" c\\/d\"\n}\n", download::Form::json_error,
     "refused the request: \"a \"b\" c/d\""},
    {"not a string: the reply itself", "{\"error\": 5}\n", download::Form::json_error,
     "refused the request: \"{\"error\": 5}\""},
    {"a failed login", "{\"Login\":\"Failed\"}\n", download::Form::login_failed,
     "the login failed: \"{\"Login\":\"Failed\"}\""},
    {"gzip", std::string("\x1F\x8B\x08\0\0\0\0\0", 8), download::Form::gzip, "gunzip"},
    {"ZIP", std::string("PK\x03\x04\x14\0", 6), download::Form::zip, "a ZIP archive"},
    {"an empty ZIP", std::string("PK\x05\x06\0\0", 6), download::Form::zip, "(unzip)"},
    {"HTML as before", "<html>\n", download::Form::html,
     "an HTML page, not a download of element sets"},
};

TEST(FormOf, RepliesAndCompressedFilesHoldNoSets) {
  for (const auto& t : kNoSetsCases) {
    SCOPED_TRACE(t.why);
    ASSERT_EQ(FormOfText(t.first), t.form);
    EXPECT_FALSE(download::HoldsSets(t.form));
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < t.first.size();) {
      const std::size_t end = std::min(t.first.find('\n', from), t.first.size());
      lines.push_back(t.first.substr(from, end - from));
      from = end + 1;
    }
    lines.resize(3);
    const std::string said = download::NoSets(t.form, lines[0], lines[1], lines[2]);
    EXPECT_NE(said.find(t.said), std::string::npos) << said;
  }
  // Words like a reply's that are a satellite's name, and JSON of the catalogues, are read.
  EXPECT_EQ(FormOfText("No GP data found\n" + kL1 + "\n" + kL2 + "\n"), download::Form::tle);
  EXPECT_EQ(FormOfText("[{\"OBJECT_NAME\":\"error\"}]\n"), download::Form::json);
  EXPECT_EQ(FormOfText("[{\"tle0\":\"0 ISS\"}]\n"), download::Form::tle_json);
  EXPECT_EQ(FormOfText("[\n{\"sat_id\": \"X\", \"tle1\": \"1 \"}]\n"), download::Form::tle_json);
  EXPECT_TRUE(download::HoldsSets(download::Form::tle_json));
}

TEST(FormOf, TellsTheFormByTheContent) {
  for (const auto& t : kFormCases) {
    SCOPED_TRACE(t.why);
    EXPECT_EQ(FormOfText(t.first), t.form);
  }
  for (const char* name : kFirstNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FormOfText(std::string(name) + "\n" + kL1 + "\n" + kL2 + "\n"), download::Form::tle);
    EXPECT_EQ(FormOfText(std::string(name) + "  \n\n" + kL1 + "   \n\n" + kL2 + "\n"),
              download::Form::tle);
  }
}

// clang-format off
const ReadCase kTleCases[] = {
    {"padded names and CR LF: trailing blanks go, the rest is the reader's to match",
     "ISS (ZARYA)             \r\n" + kL1 + "  \r\n" + kL2 + "\r\n",
     {"tle ISS (ZARYA)|" + kL1 + "|" + kL2 + " @1"}},
    {"blank lines between sets, a leading \"0 \" and a Ctrl-Z at the end",
     "\n0 ISS\n\n" + kL1 + "\n" + kL2 + "\n\n\x1A" "garbage",
     {"tle 0 ISS|" + kL1 + "|" + kL2 + " @2"}},
    {"2LE: sets without names, the line of line 1 given",
     kL1 + "\n" + kL2 + "\n" + kL1 + "\n" + kL2,
     {"tle |" + kL1 + "|" + kL2 + " @1", "tle |" + kL1 + "|" + kL2 + " @3"}},
    {"a name of any length, a tab before it",
     "\tA NAME OF MORE THAN TWENTY-FOUR CHARACTERS\n" + kL1 + "\n" + kL2 + "\n",
     {"tle \tA NAME OF MORE THAN TWENTY-FOUR CHARACTERS|" + kL1 + "|" + kL2 + " @1"}},
    {"a name without element lines, a line 1 without its line 2, a line 2 alone",
     "LONELY\nISS\n" + kL1 + "\nAO-07\n" + kL2 + "\n",
     {"dropped LONELY: no element lines follow the name @1",
      "dropped ISS: line 1 is not followed by a line 2 @3",
      "dropped AO-07: line 2 has no line 1 before it @5"}},
    {"a download cut short: after a name, after a line 1, inside a line 2",
     "ISS\n" + kL1 + "\n" + kL2 + "\nSO-50\n",
     {"tle ISS|" + kL1 + "|" + kL2 + " @1",
      "broken the download ends after the name line of its last set @4"}},
    {"", "ISS\n" + kL1 + "\n" + kL2 + "\nSO-50\n" + kL1 + "\n\n",
     {"tle ISS|" + kL1 + "|" + kL2 + " @1",
      "broken the download ends after line 1 of its last set @5"}},
    {"", "ISS\n" + kL1 + "\n" + kL2.substr(0, 40),
     {"tle ISS|" + kL1 + "|" + kL2.substr(0, 40) + " @1",
      "broken the download ends inside line 2 of its last set @3"}},
    {"a short line 2 is a damaged set where another follows it",
     "ISS\n" + kL1 + "\n" + kL2.substr(0, 40) + "\nISS\n" + kL1 + "\n" + kL2 + "\n",
     {"tle ISS|" + kL1 + "|" + kL2.substr(0, 40) + " @1", "tle ISS|" + kL1 + "|" + kL2 + " @4"}},
    {"a name that begins as an element line does, but is not laid out as one, is a name",
     "1 (SAT1)\n" + kL1 + "\n" + kL2 + "\n2 RS-44\n" + kL1 + "\n" + kL2 + "\n1 ISS\n" + kL1 +
         "\n" + kL2 + "\n1 25544 NAME\n" + kL1 + "\n" + kL2 + "\n",
     {"tle 1 (SAT1)|" + kL1 + "|" + kL2 + " @1", "tle 2 RS-44|" + kL1 + "|" + kL2 + " @4",
      "tle 1 ISS|" + kL1 + "|" + kL2 + " @7", "tle 1 25544 NAME|" + kL1 + "|" + kL2 + " @10"}},
    {"five digits and no blank after them make a name; an Alpha-5 letter or blanks before a "
     "shorter number, element lines",
     "2 25544NAME\n" + kL1 + "\n" + kL2 + "\nA5\n1 A1234U 98067A\n2 A1234  51.6\nB\n1   123U\n"
     "2   123  51.6\nISS\n" + kL1 + "\n" + kL2 + "\n",
     {"tle 2 25544NAME|" + kL1 + "|" + kL2 + " @1", "tle A5|1 A1234U 98067A|2 A1234  51.6 @4",
      "tle B|1   123U|2   123  51.6 @7", "tle ISS|" + kL1 + "|" + kL2 + " @10"}},
    {"a line 1 cut short after its number is still a line 1",
     "ISS\n1 25544U 98067A\n" + kL2 + "\nAO-07\n2 07530\n",
     {"tle ISS|1 25544U 98067A|" + kL2 + " @1",
      "dropped AO-07: line 2 has no line 1 before it @5"}},
    {"a server's plain-text reply holds no set",
     "GP data has not updated since your last successful download of\nGROUP=amateur\n",
     {"dropped GP data has not updated since your last successful download of: no element "
      "lines follow the name @1",
      "dropped GROUP=amateur: no element lines follow the name @2"}},
};
// clang-format on

TEST(ReadTle, Table) {
  for (const auto& t : kTleCases) {
    SCOPED_TRACE(t.why);
    EXPECT_EQ(support::read_download(download::ReadTle, t.bytes).seen, t.seen);
  }
}

TEST(ReadTle, LinesLongerThanAPieceArePassedOver) {
  std::string bytes = std::string(200000, 'x') + "\nISS\n" + kL1 + "\n" + kL2 + "\n";
  Seen seen = support::read_download(download::ReadTle, bytes).seen;
  // Both entries are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(seen.size(), 2U);
  // Ten characters are "dropped " and the first two of the name. How much of the long line is kept
  // as the name is left open by this test.
  EXPECT_EQ(seen[0].substr(0, 10), "dropped xx");
  // The 2 shows that the long line counts once, however many pieces it came in.
  EXPECT_EQ(seen[1], "tle ISS|" + kL1 + "|" + kL2 + " @2");
}

const char* const kHeader =
    "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,NORAD_CAT_ID,REV_AT_EPOCH\n";

// clang-format off
const ReadCase kCsvCases[] = {
    {"CelesTrak's columns; a value's blanks go, an empty value is not given",
     std::string(kHeader) +
         "ISS (ZARYA),1998-067A,2024-10-27T18:34:46.359648, 15.50238756,.0008823,25544,\r\n",
     {"omm OBJECT_NAME=ISS (ZARYA);OBJECT_ID=1998-067A;EPOCH=2024-10-27T18:34:46.359648;"
      "MEAN_MOTION=15.50238756;ECCENTRICITY=.0008823;NORAD_CAT_ID=25544; @2"}},
    {"columns in another order, one unknown, quoted with a comma, a doubled quote and a line end",
     "NORAD_CAT_ID,FOO,\"OBJECT_NAME\"\n7530,x,\"AO-07, \"\"OSCAR\"\" 7\"\n"
     "14781,y,\"UO\n11\"\n",
     {"omm OBJECT_NAME=AO-07, \"OSCAR\" 7;NORAD_CAT_ID=7530; @2",
      "omm OBJECT_NAME=UO\n11;NORAD_CAT_ID=14781; @3"}},
    {"blank lines are passed over; empty fields give nothing",
     std::string(kHeader) + "\n\nISS,1998-067A,,,,,\n",
     {"omm OBJECT_NAME=ISS;OBJECT_ID=1998-067A; @4"}},
    {"a header alone is a download without objects", kHeader, {}},
    {"a quote left open at the end",
     std::string(kHeader) + "\"ISS,1998-067A\n",
     {"broken a quoted field is not closed before the end of the file @2"}},
    {"a row of fewer columns than the header, as a download cut short ends, or of more",
     std::string(kHeader) + "ISS,1998-067A,,,,25544,\nAO-07,1974-089B,2024",
     {"omm OBJECT_NAME=ISS;OBJECT_ID=1998-067A;NORAD_CAT_ID=25544; @2",
      "broken the row has 3 columns, and the header 7: a row cut short or malformed @3"}},
    {"", std::string(kHeader) + "\"AO-07\",1974-089B\nISS,1998-067A,,,,25544,\n",
     {"broken the row has 2 columns, and the header 7: a row cut short or malformed @2"}},
    {"", std::string(kHeader) + "ISS,1998-067A,,,,25544,,\nAO-07,1974-089B,,,,7530,\n",
     {"broken the row has 8 columns, and the header 7: a row cut short or malformed @2"}},
};
// clang-format on

// A byte-order mark before a first line longer than a piece leaves it as long as it was.
TEST(ReadCsv, AByteOrderMarkChangesNoLine) {
  const std::string bytes = std::string(70000, 'X') + ",OBJECT_NAME\nA,ISS\nB,AO-07\n";
  Seen plain = support::read_download(download::ReadCsv, bytes).seen;
  EXPECT_EQ(support::read_download(download::ReadCsv, "\xEF\xBB\xBF" + bytes).seen, plain);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front(), "dropped : the row is longer than 64 KiB @1");
}

TEST(ReadCsv, Table) {
  for (const auto& t : kCsvCases) {
    SCOPED_TRACE(t.why);
    EXPECT_EQ(support::read_download(download::ReadCsv, t.bytes).seen, t.seen);
  }
}

// A row without quotes, split where it stands, gives the fields that the general way gives
// the same row with every field quoted: blanks, empty fields, and a row of fewer fields than
// the header names.
TEST(ReadCsv, RowsSplitInPlaceAreRowsReadTheGeneralWay) {
  std::string plain = "OBJECT_NAME,NORAD_CAT_ID,EPOCH,MEAN_MOTION,BSTAR\n";
  std::string quoted = plain;
  for (int i = 0; i < 300; ++i) {
    const std::string name = i % 4 == 0 ? "ISS (ZARYA)" : i % 4 == 1 ? " SAT " : "";
    std::vector<std::string> fields = {name, std::to_string(i), "2024-01-01T00:00:00",
                                       i % 3 == 0 ? "" : "15.5", "-1.6E-7 "};
    // The last row is of fewer fields than the header names, as one cut short is.
    if (i == 299) fields.resize(3);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      plain += (k > 0 ? "," : "") + fields[k];
      quoted += (k > 0 ? ",\"" : "\"") + fields[k] + "\"";
    }
    plain += "\n";
    quoted += "\n";
  }
  const Seen seen = support::read_download(download::ReadCsv, plain).seen;
  EXPECT_EQ(seen.size(), 300u);
  EXPECT_EQ(seen.back(),
            "broken the row has 3 columns, and the header 5: a row cut short or malformed @301");
  EXPECT_EQ(support::read_download(download::ReadCsv, quoted).seen, seen);
}

// A sink that wants only ISS whole: a row it wants not is handed no further, and it is asked
// with the name and number as the row's fields would give them (a key's last value that is
// not empty); rows the reader cannot split where they stand are handed whole.
TEST(ReadCsv, HandsOnlyTheRowsTheSinkWants) {
  const std::string bytes =
      "OBJECT_NAME,NORAD_CAT_ID,OBJECT_NAME,EPOCH\n"
      "X,25544,ISS,2024\nAO-07,7530,,2024\nISS,1,\"AO-07\",2024\n";
  EXPECT_EQ(support::read_download(download::ReadCsv, bytes, support::ChoosySink{}).seen,
            (Seen{"wants ISS|25544", "omm OBJECT_NAME=ISS;EPOCH=2024;NORAD_CAT_ID=25544; @2",
                  "wants AO-07|7530", "omm OBJECT_NAME=AO-07;EPOCH=2024;NORAD_CAT_ID=1; @4"}));
}

// clang-format off
const ReadCase kKvnCases[] = {
    {"a message an object; comments, units and blanks around values go",
     "CCSDS_OMM_VERS = 2.0\nCOMMENT made by hand\nOBJECT_NAME = ISS (ZARYA)\n"
     "MEAN_MOTION  =  15.50238756 [rev/day]\nINCLINATION = 51.6393 [deg]\n"
     "USER_DEFINED_X = 1\n\nCCSDS_OMM_VERS = 2.0\nOBJECT_NAME = AO-07\n"
     "MEAN_MOTION = 12.53645 [rev/day]\nINCLINATION = 101.97\n",
     {"omm OBJECT_NAME=ISS (ZARYA);MEAN_MOTION=15.50238756;INCLINATION=51.6393; @1",
      "omm OBJECT_NAME=AO-07;MEAN_MOTION=12.53645;INCLINATION=101.97; @8"}},
    {"messages without their version line, told apart by their names",
     "OBJECT_NAME = ISS\nNORAD_CAT_ID = 25544\nOBJECT_NAME = AO-07\nNORAD_CAT_ID = 7530\n",
     {"omm OBJECT_NAME=ISS;NORAD_CAT_ID=25544; @1",
      "omm OBJECT_NAME=AO-07;NORAD_CAT_ID=7530; @3"}},
    {"units belong to numbers: a text value is whole, brackets and all",
     "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = SAT1 [DTC]\nOBJECT_ID = X[1]\n"
     "EPOCH = 2024-10-27T18:34:46 [UTC]\nBSTAR = 1E-4 [1/ER]\n",
     {"omm OBJECT_NAME=SAT1 [DTC];OBJECT_ID=X[1];EPOCH=2024-10-27T18:34:46 [UTC];BSTAR=1E-4; @1"}},
    {"a line that is no KEY = value: before the first message, or inside one (cut short)",
     "META_START\nCCSDS_OMM_VERS = 2.0\nOBJECT_NAME = ISS\n",
     {"dropped : the line is not KEY = value @1", "omm OBJECT_NAME=ISS; @2"}},
    {"", "CCSDS_OMM_VERS = 2.0\nMETA_START\nOBJECT_NAME = ISS\n",
     {"broken the line is not KEY = value, inside the message begun on line 1 @2"}},
    {"", "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = ISS\nMEAN_MOT",
     {"broken the line is not KEY = value, inside the message begun on line 1 @3"}},
};
// clang-format on

// A sink whose names alone tell: a message is asked of it by its name as soon as that comes,
// and one it wants not is read on only for where it ends.
TEST(ReadKvn, AsksByNameWhereTheNameTells) {
  const std::string bytes =
      "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = AO-07\nNORAD_CAT_ID = 7530\n"
      "OBJECT_NAME = ISS\nNORAD_CAT_ID = 25544\n"
      "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME =\nNORAD_CAT_ID = 1\n";
  EXPECT_EQ(support::read_download(download::ReadKvn, bytes, support::ChoosySink(true)).seen,
            (Seen{"wants AO-07|", "wants ISS|", "omm OBJECT_NAME=ISS;NORAD_CAT_ID=25544; @4",
                  "omm NORAD_CAT_ID=1; @6"}));
  // A fault inside a message that is not wanted is still found.
  const std::string cut =
      "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = AO-07\nNORAD_CAT_ID = 7530\nNOT A PAIR\n"
      "OBJECT_NAME = ISS\nNORAD_CAT_ID = 25544\n";
  EXPECT_EQ(support::read_download(download::ReadKvn, cut, support::ChoosySink(true)).seen,
            (Seen{"wants AO-07|",
                  "broken the line is not KEY = value, inside the message begun on line 1 @4"}));
}

// Where numbers may find a message too, the sink is asked with the message whole: by the last
// value of its name and of its number, a unit gone; a long value the reader kept is handed on.
TEST(ReadKvn, AsksWithTheMessageWhole) {
  const std::string id(5000, 'X');
  const std::string bytes =
      "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = AO-07\nNORAD_CAT_ID = 7530\nEPOCH = 2024\n"
      "CCSDS_OMM_VERS = 2.0\nNORAD_CAT_ID = 1\nOBJECT_NAME = ISS\nOBJECT_ID = " +
      id +
      "\nNORAD_CAT_ID = 25544 [x]\nEPOCH = 2024\nOBJECT_NAME = ISS\nEPOCH = 2025\n"
      "NORAD_CAT_ID =\n";
  EXPECT_EQ(support::read_download(download::ReadKvn, bytes, support::ChoosySink{}).seen,
            (Seen{"wants AO-07|7530", "wants ISS|25544",
                  "omm OBJECT_NAME=ISS;OBJECT_ID=" + id + ";EPOCH=2024;NORAD_CAT_ID=25544; @5",
                  "wants ISS|", "omm OBJECT_NAME=ISS;EPOCH=2025; @11"}));
}

// What a reader finds in lines looked at in the reader's block is what it finds in lines read
// one by one: the same download with a tab before each line end (a blank the readers pass over,
// which sends every line the general way) gives the same, and so does it with CR LF line ends;
// over every block edge, with a long line, and with what each form may hold of its own (a
// CSV's last column is one whose blanks go).
// What is read to tell a form is given again as it was read, a run of blank lines held as one
// piece given once a line, each on its own line, then the rest of the download.
TEST(Pieces, ARunHeldAsOneIsGivenAgainLineByLine) {
  platform::dos_reader in;
  ASSERT_TRUE(in.open(support::file_holding("rest\n"), platform::system_io()));
  download::Pieces pieces(in);
  pieces.give_again({{"HEAD\n", 1, false}, {"\n", 2, false, 3}, {"ROW\n", 5, false}});
  std::vector<std::string> seen;
  for (std::string_view p = pieces.next(); !p.empty(); p = pieces.next()) {
    seen.push_back(std::string(p) + "@" + std::to_string(pieces.line()));
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"HEAD\n@1", "\n@2", "\n@3", "\n@4", "ROW\n@5", "rest\n@1"}));
}

TEST(LineReaders, LinesInTheBlockAreLinesReadOneByOne) {
  std::string kvn = "NOT A PAIR\n";  // dropped: it is before the first message
  std::string tle;
  std::string csv = "OBJECT_NAME,NORAD_CAT_ID,EPOCH,MEAN_MOTION\n";
  for (int m = 0; m < 2000; ++m) {
    const std::string name = m % 3 == 0 ? "ISS" : "SAT " + std::to_string(m);
    kvn += "CCSDS_OMM_VERS = 2.0\nCOMMENT " + std::string(static_cast<std::size_t>(m % 37), 'c') +
           "\nOBJECT_NAME = " + name + "\nNORAD_CAT_ID = " + std::to_string(m) +
           "\nMEAN_MOTION = 15.5 [rev/day]\n" + (m % 50 == 7 ? "BSTAR =\t1E-4\n=\n" : "") +
           "EPOCH=2024-01-01T00:00:00\n\n";
    const std::string number = std::to_string(10000 + m);
    const std::string line1 = "1 " + number + "U 98067A   24001.5 " + std::string(44, '1');
    const std::string line2 =
        "2 " + number + " " + std::string(static_cast<std::size_t>(m % 70), '2');
    tle += name + std::string(static_cast<std::size_t>(m % 2) * 20, ' ') + "\n" +
           (m % 50 == 7 ? line1 + "\n\n" + line2 + "\n" + line2 + "\n" : "") + line1 + "\n" +
           line2 + "\n";
    csv += (m % 50 == 7 ? "\"" + name + ", X\"" : name) + "," + number + ",2024-01-01," +
           std::to_string(m % 17) + (m % 5 == 0 ? "\n\n" : "\n");
    if (m == 900) {
      kvn += "OBJECT_ID = " + std::string(70000, 'L') + "\n";
      tle += std::string(70000, 'N') + "\n";
      csv += std::string(70000, 'C') + "\n";
    }
  }
  const struct {
    const char* form;
    void (*reader)(download::Pieces&, download::Sink&);
    const std::string& lf;
    std::size_t seen;
  } cases[] = {{"KVN", download::ReadKvn, kvn, 2001},
               {"3LE", download::ReadTle, tle, 2082},  // the last line 2 is short: cut
               {"CSV", download::ReadCsv, csv, 2001}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.form);
    auto ending = [&t](const char* end) {
      std::string s;
      for (char c : t.lf) {
        if (c == '\n') {
          s += end;
        } else {
          s += c;
        }
      }
      return s;
    };
    const Seen plain = support::read_download(t.reader, t.lf).seen;
    EXPECT_EQ(plain.size(), t.seen);
    for (const char* end : {"\t\n", "\r\n"}) {
      EXPECT_EQ(support::read_download(t.reader, ending(end)).seen, plain);
      EXPECT_EQ(support::read_download(t.reader, ending(end), support::ChoosySink{}).seen,
                support::read_download(t.reader, t.lf, support::ChoosySink{}).seen);
    }
  }
}

// A key given again and again holds its last value, the others theirs, however often the
// values kept are moved to make room: KVN's set where they stand, XML's copied.
TEST(HeldValues, AKeyGivenAgainHoldsItsLastValue) {
  const struct {
    const char* form;
    void (*reader)(download::Pieces&, download::Sink&);
    const char* opening;
    const char* before;  // each value of OBJECT_ID
    const char* after;
    const char* closing;
    const char* rest;  // of what the sink is handed, after OBJECT_ID's value
  } cases[] = {
      {"KVN", download::ReadKvn, "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = ISS\nEPOCH = 2024\n",
       "OBJECT_ID = ", "\n", "NORAD_CAT_ID = 25544\n", ";EPOCH=2024;NORAD_CAT_ID=25544; @1"},
      {"XML", download::ReadXml, "<ndm><omm><OBJECT_NAME>ISS</OBJECT_NAME>", "<OBJECT_ID>",
       "</OBJECT_ID>", "<NORAD_CAT_ID>25544</NORAD_CAT_ID></omm></ndm>", ";NORAD_CAT_ID=25544; @1"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.form);
    std::string bytes = t.opening;
    std::string id;
    for (int i = 0; i < 20000; ++i) {
      id = std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'x');
      bytes += t.before + id + t.after;
    }
    bytes += t.closing;
    EXPECT_EQ(support::read_download(t.reader, bytes, support::ChoosySink{}).seen,
              (Seen{"wants ISS|25544", "omm OBJECT_NAME=ISS;OBJECT_ID=" + id + t.rest}));
  }
}

TEST(ReadKvn, Table) {
  for (const auto& t : kKvnCases) {
    SCOPED_TRACE(t.why);
    EXPECT_EQ(support::read_download(download::ReadKvn, t.bytes).seen, t.seen);
  }
}

}  // namespace
