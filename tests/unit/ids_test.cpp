// velkran4.ids line by line, catalogue numbers in both spellings, and the folding and parts of
// names by which --select sets a download's names against the station's.
#include "config/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "downloads/names.h"
#include "station/catalogue.h"

namespace {

TEST(CatalogueNumber, DecimalAndAlpha5) {
  struct Case {
    const char* text;
    bool good;
    std::uint32_t number;
  } cases[] = {
      {"7530", true, 7530},     {"07530", true, 7530},       {"A0000", true, 100000},
      {"E8493", true, 148493},  {"Z9999", true, 339999},     {"999999999", true, 999999999},
      {"1000000000", false, 0}, {"0000025544", true, 25544}, {"I1234", false, 0},
      {"O1234", false, 0},      {"a1234", false, 0},         {"A123", false, 0},
      {"A12345", false, 0},     {" 7530", false, 0},         {"", false, 0},
      {"75-30", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t number = 0;
    EXPECT_EQ(CatalogueNumberOf(c.text, number), c.good) << c.text;
    if (c.good) {
      EXPECT_EQ(number, c.number) << c.text;
    }
  }
}

// The Alpha-5 letters both ways, at the ends of the alphabet and around the two left out.
TEST(CatalogueNumber, Alpha5Letters) {
  struct Case {
    char letter;
    int value;
  } cases[] = {{'A', 10}, {'H', 17}, {'J', 18}, {'N', 22}, {'P', 23}, {'Z', 33}};
  for (const Case& c : cases) {
    EXPECT_EQ(Alpha5Value(c.letter), c.value) << c.letter;
    EXPECT_EQ(Alpha5Letter(static_cast<std::uint32_t>(c.value)), c.letter) << c.value;
  }
  for (char c : {'I', 'O', 'a', 'z', '0', '@', '[', '\0'}) EXPECT_EQ(Alpha5Value(c), -1) << c;
  for (std::uint32_t v : {0U, 9U, 34U, 99U}) EXPECT_EQ(Alpha5Letter(v), '\0') << v;
}

TEST(IdsFile, EveryFormOfALine) {
  struct Case {
    const char* line;
    const char* error;  // empty: no error
    bool entry;
    std::uint32_t number;
    const char* name;
  } cases[] = {
      {"7530   AO-07", "", true, 7530, "AO-07"},
      {"25544\tISS", "", true, 25544, "ISS"},
      {"A1234  TEVEL-9        # Alpha-5, the same as 101234", "", true, 101234, "TEVEL-9"},
      {"  101235 TEVEL-10  ", "", true, 101235, "TEVEL-10"},
      {"44909 RS 44 A", "", true, 44909, "RS 44 A"},      // blanks inside the name are kept
      {"07530 74089B   AO-07", "", true, 7530, "AO-07"},  // a name list's three columns
      {"43017 17073E  AO-91", "", true, 43017, "AO-91"},
      {"40967 15049K", "", true, 40967, "15049K"},  // a designator alone is the name
      {"# a comment", "", false, 0, ""},
      {"; a name list's comment", "", false, 0, ""},
      {"", "", false, 0, ""},
      {" \t ", "", false, 0, ""},
      {"AO-07 7530", "no catalogue number at its start", false, 0, ""},
      {"0 NOTHING", "out of range", false, 0, ""},
      {"1234567890 BIG", "out of range", false, 0, ""},
      {"7530", "no name after the catalogue number", false, 0, ""},
      {"7530   # AO-07", "no name after the catalogue number", false, 0, ""},
      {"7530AO-07", "no blank or tab", false, 0, ""},
  };
  for (const Case& c : cases) {
    CatalogueId id{0, {}, 0};
    bool entry = true;
    std::string why(ReadIdLine(c.line, id, entry));
    if (*c.error == '\0') {
      EXPECT_EQ(why, "") << c.line;
    } else {
      EXPECT_NE(why.find(c.error), std::string::npos) << c.line << ": " << why;
    }
    EXPECT_EQ(entry, c.entry) << c.line;
    if (c.entry) {
      EXPECT_EQ(id.number, c.number) << c.line;
      EXPECT_EQ(id.name, c.name) << c.line;
    }
  }
}

// A zero that a letter follows is its run's last digit, and stays: "X-0B" is no "XB".
TEST(Names, FoldedAsStationsAndCataloguesSpellThem) {
  struct Case {
    const char* name;
    const char* folded;
  } cases[] = {
      {"AO-07", "AO7"},  {"AO-7", "AO7"},     {"ao 7", "AO7"},       {"(AO-7)", "AO7"},
      {"AO-73", "AO73"}, {"PO-101", "PO101"}, {"RS-44", "RS44"},     {"RS44S", "RS44S"},
      {"X-0", "X0"},     {"A007B08", "A7B8"}, {"10-100", "10100"},   {"--", ""},
      {"Ж1", "1"},       {"ISS", "ISS"},      {"UOSAT 2", "UOSAT2"}, {"0", "0"},
      {"X-0B", "X0B"},   {"X-00B", "X0B"},    {"X-01B", "X1B"},      {"X0B", "X0B"},
      {"0B", "0B"},      {"X-0 B", "X0B"},    {"X-0-B", "X0B"},      {"X-0.5", "X05"},
  };
  for (const Case& c : cases) EXPECT_EQ(download::Folded(c.name), c.folded) << c.name;
  // Long runs of bytes that fold to nothing, which are passed sixteen at a time.
  const Case runs[] = {
      {"(((((((((((((((((X", "X"},     {"((((((((((((((((X", "X"},
      {"A-----------------007", "A7"}, {"1---------------------------------01", "11"},
      {"9----------------09", "99"},
  };
  for (const Case& c : runs) EXPECT_EQ(download::Folded(c.name), c.folded) << c.name;
  // The ends of the ranges, inside a stretch looked at whole (the byte after the first is
  // looked at alone).
  for (const char c : std::string_view("09azAZ")) {
    std::string name(20, '-');
    name[5] = c;
    EXPECT_EQ(download::Folded(name), std::string(1, c >= 'a' ? c - 'a' + 'A' : c)) << name;
  }
}

TEST(Names, PartsOfACataloguesName) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
  } cases[] = {
      {"ISS", {"ISS"}},
      {"OSCAR 7 (AO-7)", {"OSCAR 7 (AO-7)", "OSCAR 7", "AO-7"}},
      {"ISS (ZARYA)", {"ISS (ZARYA)", "ISS", "ZARYA"}},
      {"RS-44 & BREEZE-KM R/B", {"RS-44 & BREEZE-KM R/B", "RS-44", "BREEZE-KM R/B"}},
      {"A SATELLITE'S NAME & X", {"A SATELLITE'S NAME & X", "A SATELLITE'S NAME", "X"}},
      {"MOZHAETS 4 (RS22)", {"MOZHAETS 4 (RS22)", "MOZHAETS 4", "RS22"}},
      // 3LE names are cut at 24 characters with "*": what was cut is no part.
      {"POLYTECH-UNIVERSE 3 (R*)", {"POLYTECH-UNIVERSE 3"}},
      {"A (B) (C)", {"A (B) (C)", "A", "B", "C"}},
      {"A (B", {"A (B", "A"}},
      {"(AO-7)", {"(AO-7)", "AO-7"}},
      {"AO-7 (AO-7)", {"AO-7 (AO-7)", "AO-7"}},
      // Each "(" begins a part that ends at the first ")" after it.
      {"((X)", {"((X)", "(X", "X"}},
      {"(a(b)", {"(a(b)", "a(b", "b"}},
      {"A (B (C) D)", {"A (B (C) D)", "A", "B (C", "C"}},
      {"((A)B)(C)", {"((A)B)(C)", "(A", "A", "C"}},
      {"(X) ((X)", {"(X) ((X)", "(X)", "X", "(X"}},
      {"(*(X)", {"X"}},
      {"((*X)", {}},
      {"(X(*)Y)", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> parts;
    download::PartsOf(c.name, parts);
    EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.end()), c.parts) << c.name;
  }
}

// The parts of `name` as the rules say them, the plain way: the whole name, the text before its
// first " (", the text between each "(" and the first ")" after it, each side of " & ", each
// without the blanks and tabs at its ends, none empty or holding a "*", each once.
std::vector<std::string_view> PartsAsTheRulesSay(std::string_view name) {
  std::vector<std::string_view> parts;
  const auto add = [&](std::string_view part) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!part.empty() && blank(part.front())) part.remove_prefix(1);
    while (!part.empty() && blank(part.back())) part.remove_suffix(1);
    if (part.empty() || part.find('*') != std::string_view::npos) return;
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
  };
  add(name);
  if (std::size_t open = name.find(" ("); open != std::string_view::npos) {
    add(name.substr(0, open));
  }
  for (std::size_t from = name.find('('); from != std::string_view::npos;
       from = name.find('(', from + 1)) {
    const std::size_t close = name.find(')', from + 1);
    if (close == std::string_view::npos) break;
    add(name.substr(from + 1, close - from - 1));
  }
  if (name.find(" & ") == std::string_view::npos) return parts;
  for (std::size_t from = 0;;) {
    const std::size_t amp = name.find(" & ", from);
    add(name.substr(from, amp == std::string_view::npos ? amp : amp - from));
    if (amp == std::string_view::npos) return parts;
    from = amp + 3;
  }
}

// The parts that matching walks, each with its start folded from the name's one fold, are
// PartsOf's parts with their own folds cut to what a configured name can hold; a part whose
// start is the one's before it, which finds nothing more, is left out, so that each start comes
// first with PartsOf's first part of it. PartsOf gives the parts as the rules say them.
TEST(Names, FoldedPartsArePartsOfFoldedOneByOne) {
  std::vector<std::string> names = {
      "OSCAR 7 (AO-7)",
      "RS-44 & BREEZE-KM R/B",
      "A (B) (C)",
      "(AO-7)",
      "((((X)",
      "( ( (X  )",
      "(a(b)",
      "SAT 007 (0 07) & (00)",
      "POLYTECH-UNIVERSE 3 (R*)",
      "(*(X)",
      "A & B & ",
      "( )",
      "ISS (ZARYA) (A VERY LONG NAME OF MORE THAN ELEVEN)",
      "\xCE\xA9 (\xE5\x8D\xAB)",
      "((",
      "x) (y",
      "A1(2)3 (4 & 5)",
      std::string(70, '(') + "X) (AO-7)",
      std::string(40, '(') + "*" + std::string(40, '(') + "AO-7)",
      "(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-(-X)",
      "(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a(a)",
      "(0(0(0(0(1(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0(0)"};
  std::uint32_t seed = 7;
  for (int n = 0; n < 2000; ++n) {  // names of the characters that make parts, at random
    std::string name;
    for (int i = 0; i < 12; ++i) {
      seed = seed * 1103515245U + 12345U;
      name += " ()&*0a9Z\t"[(seed >> 16) % 11];
    }
    names.push_back(name);
  }
  using Firsts = std::vector<std::pair<std::string_view, std::string>>;
  const auto first_of_its_start = [](Firsts& firsts, std::string_view part, std::string start) {
    if (std::none_of(firsts.begin(), firsts.end(),
                     [&](const auto& f) { return f.second == start; })) {
      firsts.emplace_back(part, std::move(start));
    }
  };
  download::FoldedParts walk;
  for (const std::string& name : names) {
    std::vector<std::string_view> parts;
    download::PartsOf(name, parts);
    EXPECT_EQ(parts, PartsAsTheRulesSay(name)) << name;
    Firsts firsts;
    for (std::string_view part : parts) {
      first_of_its_start(firsts, part, download::Folded(part).substr(0, download::kFoldedMost + 1));
    }
    Firsts walked;
    std::string_view before;
    for (const download::FoldedPart& p : walk.of(name)) {
      EXPECT_NE(std::find(parts.begin(), parts.end(), p.part), parts.end()) << name;
      const std::string folded = download::Folded(p.part);
      EXPECT_EQ(p.start, folded.substr(0, download::kFoldedMost + 1)) << name;
      EXPECT_TRUE(walked.empty() || p.start != before) << name;
      first_of_its_start(walked, p.part, std::string(p.start));
      before = p.start;
    }
    EXPECT_EQ(walked, firsts) << name;
  }
}

}  // namespace
