// The converter from OMM values to the two element lines: real sets made into OMM objects in
// several spellings and converted back to their own lines, each column's rounding, and every
// reason an object is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "downloads/download.h"

namespace {

using download::OmmFields;
using download::OmmKey;

// "KEY=VALUE;KEY=VALUE" into fields, as a reader hands them over.
OmmFields FieldsOf(std::string_view text) {
  OmmFields f;
  while (!text.empty()) {
    // Without a ';' left, find gives npos and substr takes the whole rest, so the last pair needs
    // no ';' after it. A value can't hold a ';' of its own, since the pair would end there.
    std::string_view pair = text.substr(0, text.find(';'));
    // The ';' goes with its pair, hence the + 1. After the last pair there is no ';' to drop, and
    // remove_prefix past the end is undefined, hence the min. With "A=1;B=2" the first round drops
    // 4 of 7 characters; the second finds a pair of 3, would drop 4, and drops the 3 that are
    // left, which ends the loop.
    text.remove_prefix(std::min(text.size(), pair.size() + 1));
    // Only the first '=' parts the key from its value, so a value may hold further ones. Each pair
    // in the tables needs its '='.
    std::size_t eq = pair.find('=');
    int key = download::OmmKeyOf(pair.substr(0, eq));
    // A key misspelt in a table fails here with its pair shown, instead of turning up later as a
    // missing value. It is EXPECT and not ASSERT because the function returns a value, and gtest's
    // ASSERT macros return without one.
    EXPECT_GE(key, 0) << pair;
    // OmmKeyOf gives -1 for a name it doesn't know. The failure is already recorded by then, so
    // the pair is left out and the others are still set.
    if (key >= 0) f.set(key, pair.substr(eq + 1));
  }
  return f;
}

// Goes through the indexes from 0 to kOmmKeys - 1 and back again through the names, so a key added
// to the enumeration is covered without a change here, as long as OmmKeyName and OmmKeyOf both
// know it.
TEST(OmmKeys, EveryNameAndItsNearMisses) {
  for (int k = 0; k < download::kOmmKeys; ++k) {
    SCOPED_TRACE(k);
    std::string name = download::OmmKeyName(k);
    EXPECT_EQ(download::OmmKeyOf(name), k);
    // A longer name must miss, or a lookup that compares only the known name's length would take
    // it for the key. The line after drops the first letter, which catches a lookup that looks
    // only at the end of a name.
    EXPECT_EQ(download::OmmKeyOf(name + "X"), -1);
    EXPECT_EQ(download::OmmKeyOf(name.substr(1)), -1);
    // The length and all letters but the last stay right here: "EPOCH" becomes "EPOCI" and "BSTAR"
    // becomes "BSTAS". A lookup that picks its candidate by length or by a few letters must still
    // compare the whole name to refuse it.
    name.back() = static_cast<char>(name.back() + 1);
    EXPECT_EQ(download::OmmKeyOf(name), -1);
  }
  // The loop shows only that names and indexes agree with each other; two names swapped in the
  // table would pass it. This ties one name to its enumerator.
  EXPECT_EQ(download::OmmKeyOf("RA_OF_ASC_NODE"), download::RA_OF_ASC_NODE);
  EXPECT_EQ(download::OmmKeyOf("epoch"), -1);  // spelt exactly, in capitals
  EXPECT_EQ(download::OmmKeyOf("CENTER_NAME"), -1);
  EXPECT_EQ(download::OmmKeyOf(""), -1);
  // An index just outside either end gives an empty string and not a null pointer, which
  // EXPECT_STREQ would tell apart from "". Callers can therefore put the result straight into a
  // std::string.
  EXPECT_STREQ(download::OmmKeyName(-1), "");
  EXPECT_STREQ(download::OmmKeyName(download::kOmmKeys), "");
}

// The first half sets values and looks at what was kept; the second fills one value beyond any
// short string's size, clears the object and looks at what is left. The order matters, because
// clear() must find values, flags and a line number to reset.
TEST(OmmFields, SetTrimsAndClearKeepsStorage) {
  OmmFields f;
  f.set(download::NORAD_CAT_ID, " \t25544\t ");
  f.set(download::OBJECT_NAME, "  ISS (ZARYA) ");
  // Nothing but blanks trims down to an empty value, yet the key still counts as given. The checks
  // below hold value and given apart for this reason: given says the key was there, not that it
  // had something to say.
  f.set(download::BSTAR, " \t ");
  // -1 is what OmmKeyOf returns for an unknown name, and kOmmKeys is one past the last index. Used
  // as they are, both would reach outside value and given, so set() has to test both ends of the
  // range.
  f.set(-1, "x");  // a key no reader should pass is passed over
  f.set(download::kOmmKeys, "x");
  EXPECT_EQ(f.value[download::NORAD_CAT_ID], "25544");
  EXPECT_EQ(f.value[download::OBJECT_NAME], "ISS (ZARYA)");  // blanks inside a value stay
  EXPECT_EQ(f.value[download::BSTAR], "");
  EXPECT_TRUE(f.given[download::BSTAR]);
  EXPECT_FALSE(f.given[download::EPOCH]);

  // 200 characters are more than a std::string keeps inside itself in the common libraries, so the
  // value has storage of its own. With a short name the capacity would be the same before and
  // after even if clear() threw the storage away.
  f.set(download::OBJECT_NAME, std::string(200, 'N'));
  f.line = 12;
  // The capacity is read and not taken to be 200, since a string may set aside more than it was
  // asked for.
  const std::size_t room = f.value[download::OBJECT_NAME].capacity();
  f.clear();
  EXPECT_EQ(f.line, 0);
  // Every key is looked at, not just those set above. A flag or value left behind would pass from
  // one object into the next when a reader uses the same OmmFields again, and a missing field
  // would then seem to be given.
  for (int k = 0; k < download::kOmmKeys; ++k) {
    EXPECT_FALSE(f.given[k]);
    EXPECT_TRUE(f.value[k].empty());
  }
  // the next object's values go into the same storage
  EXPECT_EQ(f.value[download::OBJECT_NAME].capacity(), room);
}

// One set in both forms. The test makes fields from the text, converts them and compares both
// lines whole, so blanks, signs, column positions and check digits all count, not only the
// numbers.
struct RoundTrip {
  const char* why;
  const char* line1;
  const char* line2;
  // Text for FieldsOf. The floats need not be exact, only to round to the column's last digit:
  // 15.721253909999998 is 1572125390.9999998 steps of 1E-8, which rounds to 1572125391 and prints
  // as 15.72125391. The epoch 12:25:40.104191 is 44740104191 microseconds into the day, one short
  // of 51782528 steps of 864, and so still gives .51782528.
  const char* fields;
};
// The lines are real sets (check digits their own); the values as Python writes the floats of
// sgp4's export_omm, whose epoch is cut to the microsecond below, or spelt otherwise by hand.
// clang-format off
const RoundTrip kRoundTrips[] = {
    {"ISS, from Python's floats; the epoch one microsecond short of its 864-microsecond step",
     "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
     "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537",
     "OBJECT_ID=1998-067A;EPOCH=2008-09-20T12:25:40.104191;MEAN_MOTION=15.721253909999998;"
     "ECCENTRICITY=0.0006703;INCLINATION=51.6416;RA_OF_ASC_NODE=247.4627;"
     "ARG_OF_PERICENTER=130.536;MEAN_ANOMALY=325.0288;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=25544;ELEMENT_SET_NO=292;REV_AT_EPOCH=56353;BSTAR=-1.1606e-05;"
     "MEAN_MOTION_DOT=-2.182e-05;MEAN_MOTION_DDOT=0.0"},
    {"ISS again: the day-of-year epoch with Z, signs, exponents, whole numbers with decimals",
     "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
     "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537",
     "OBJECT_ID=1998-067A;EPOCH=2008-264T12:25:40.104192Z;MEAN_MOTION=+1572125391E-8;"
     "ECCENTRICITY=6.703E-4;INCLINATION=+51.64160000;RA_OF_ASC_NODE=2.474627e+2;"
     "ARG_OF_PERICENTER=130.5360;MEAN_ANOMALY=325.0288E0;NORAD_CAT_ID=25544.0;"
     "ELEMENT_SET_NO=2.92E2;REV_AT_EPOCH=56353.000;BSTAR=-.11606E-4;MEAN_MOTION_DOT=-.00002182;"
     "MEAN_MOTION_DDOT=0e-5"},
    {"VANGUARD 1 as a CSV row spells it; no OBJECT_ID is lost for it",
     "1 00005U 58002B   20287.20333880 -.00000016  00000-0 -22483-4 0  9998",
     "2 00005  34.2443 225.5254 1845686 162.2516 205.2356 10.84869164218149",
     "OBJECT_NAME=VANGUARD 1;OBJECT_ID=1958-002B;EPOCH=2020-10-13T04:52:48.472320;"
     "MEAN_MOTION=10.84869164;ECCENTRICITY=.1845686;INCLINATION=34.2443;RA_OF_ASC_NODE=225.5254;"
     "ARG_OF_PERICENTER=162.2516;MEAN_ANOMALY=205.2356;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=5;ELEMENT_SET_NO=999;REV_AT_EPOCH=21814;BSTAR=-.22483E-4;"
     "MEAN_MOTION_DOT=-1.6E-7;MEAN_MOTION_DDOT=0"},
    {"an epoch in 2000 and a derivative Python writes 2.2999999999999997e-07",
     "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
     "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667",
     "OBJECT_ID=1958-002B;EPOCH=2000-06-27T18:50:19.733568;MEAN_MOTION=10.82419157;"
     "ECCENTRICITY=0.1859667;INCLINATION=34.2682;RA_OF_ASC_NODE=348.7242;"
     "ARG_OF_PERICENTER=331.7664;MEAN_ANOMALY=19.3264;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=5;ELEMENT_SET_NO=475;REV_AT_EPOCH=41366;BSTAR=2.8098e-05;"
     "MEAN_MOTION_DOT=2.2999999999999997e-07;MEAN_MOTION_DDOT=0.0"},
    {"a mean motion below 10 before a shorter revolution number",
     "1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955",
     "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145",
     "OBJECT_ID=1970-093B;EPOCH=2004-01-31T21:51:25.308575;MEAN_MOTION=1.20231981;"
     "ECCENTRICITY=0.1450506;INCLINATION=11.4628;RA_OF_ASC_NODE=273.1101;"
     "ARG_OF_PERICENTER=207.6;MEAN_ANOMALY=143.935;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=4632;ELEMENT_SET_NO=995;REV_AT_EPOCH=4414;BSTAR=0.0001;"
     "MEAN_MOTION_DOT=-8.4e-07;MEAN_MOTION_DDOT=0.0"},
    {"a negative second derivative; floats a few units off in their last place",
     "1 16925U 86065D   06151.67415771  .02550794 -30915-6  18784-3 0  4486",
     "2 16925  62.0906 295.0239 5596327 245.1593  47.9690  4.88511875148616",
     "OBJECT_ID=1986-065D;EPOCH=2006-05-31T16:10:47.226143;MEAN_MOTION=4.88511875;"
     "ECCENTRICITY=0.5596327;INCLINATION=62.090599999999995;RA_OF_ASC_NODE=295.0239;"
     "ARG_OF_PERICENTER=245.1593;MEAN_ANOMALY=47.969;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=16925;ELEMENT_SET_NO=448;REV_AT_EPOCH=14861;BSTAR=0.00018784000000000002;"
     "MEAN_MOTION_DOT=0.025507940000000003;MEAN_MOTION_DDOT=-3.0915e-07"},
    {"the largest first derivative the column holds",
     "1 22312U 93002D   06094.46235912  .99999999  81888-5  49949-3 0  3953",
     "2 22312  62.1486  77.4698 0308723 267.9229  88.7392 15.95744531 98783",
     "OBJECT_ID=1993-002D;EPOCH=2006-04-04T11:05:47.827967;MEAN_MOTION=15.957445309999999;"
     "ECCENTRICITY=0.0308723;INCLINATION=62.1486;RA_OF_ASC_NODE=77.4698;"
     "ARG_OF_PERICENTER=267.9229;MEAN_ANOMALY=88.7392;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=22312;ELEMENT_SET_NO=395;REV_AT_EPOCH=9878;BSTAR=0.00049949;"
     "MEAN_MOTION_DOT=0.99999999;MEAN_MOTION_DDOT=8.188800000000002e-06"},
    {"the last step of a half day; one-digit counts",
     "1 23333U 94071A   94305.49999999 -.00172956  26967-3  10000-3 0    15",
     "2 23333  28.7490   2.3720 9728298  30.4360   1.3500  0.07309491    70",
     "OBJECT_ID=1994-071A;EPOCH=1994-11-01T11:59:59.999136;MEAN_MOTION=0.07309491;"
     "ECCENTRICITY=0.9728298;INCLINATION=28.749000000000002;RA_OF_ASC_NODE=2.372;"
     "ARG_OF_PERICENTER=30.436;MEAN_ANOMALY=1.35;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=23333;ELEMENT_SET_NO=1;REV_AT_EPOCH=7;BSTAR=0.0001;"
     "MEAN_MOTION_DOT=-0.00172956;MEAN_MOTION_DDOT=0.00026967"},
    {"a two-letter piece and a mantissa with exponent 0",
     "1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718",
     "2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828",
     "OBJECT_ID=1985-108AA;EPOCH=2006-06-19T06:25:41.242080;MEAN_MOTION=15.93343074;"
     "ECCENTRICITY=0.0015848;INCLINATION=82.4288;RA_OF_ASC_NODE=273.4882;"
     "ARG_OF_PERICENTER=277.2124;MEAN_ANOMALY=83.9133;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=29141;ELEMENT_SET_NO=71;REV_AT_EPOCH=682;BSTAR=0.13519;"
     "MEAN_MOTION_DOT=0.99999999;MEAN_MOTION_DDOT=0.0"},
    {"a near-zero inclination; RA 243.81360000000004",
     "1 25954U 99060A   04039.68057285 -.00000108  00000-0  00000-0 0  6847",
     "2 25954   0.0004 243.8136 0001765  15.5294  22.7134  1.00271289 15615",
     "OBJECT_ID=1999-060A;EPOCH=2004-02-08T16:20:01.494240;MEAN_MOTION=1.00271289;"
     "ECCENTRICITY=0.0001765;INCLINATION=0.0004;RA_OF_ASC_NODE=243.81360000000004;"
     "ARG_OF_PERICENTER=15.5294;MEAN_ANOMALY=22.7134;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
     "NORAD_CAT_ID=25954;ELEMENT_SET_NO=684;REV_AT_EPOCH=1561;BSTAR=0.0;"
     "MEAN_MOTION_DOT=-1.08e-06;MEAN_MOTION_DDOT=0.0"},
    // letters and '+' count nothing in the check digit, '-' one
    {"Alpha-5, exponents above 0, a leap day, the largest mean motion, ephemeris type 2",
     "1 E8493U 24061C   24060.50000000  .00012345  12345+1 -10000+2 2 12342",
     "2 E8493  97.4012   0.0001 0000001 359.9999   0.0000 99.99999999    15",
     "OBJECT_ID=2024-061C;EPOCH=2024-02-29T12:00:00.000000;MEAN_MOTION=99.99999999;"
     "ECCENTRICITY=1e-07;INCLINATION=97.4012;RA_OF_ASC_NODE=0.0001;ARG_OF_PERICENTER=359.9999;"
     "MEAN_ANOMALY=0.0;EPHEMERIS_TYPE=2;CLASSIFICATION_TYPE=U;NORAD_CAT_ID=148493;"
     "ELEMENT_SET_NO=1234;REV_AT_EPOCH=1;BSTAR=-10.0;MEAN_MOTION_DOT=0.00012345;"
     "MEAN_MOTION_DDOT=1.2345000000000002"},
};
// clang-format on

TEST(OmmToLines, RealSetsComeBackDigitForDigit) {
  for (const auto& t : kRoundTrips) {
    // Names the row in a failure's message, since the comparisons below are the same source lines
    // for every row.
    SCOPED_TRACE(t.why);
    std::string line1;
    std::string line2;
    // An empty result means the lines were written; otherwise it is the reason for the refusal,
    // and comparing with "" puts that reason into the failure's message.
    EXPECT_EQ(download::OmmToLines(FieldsOf(t.fields), line1, line2), "");
    EXPECT_EQ(line1, t.line1);
    EXPECT_EQ(line2, t.line2);
  }
}

// VANGUARD 1, into which each row puts one value.
constexpr const char* kBase =
    "OBJECT_NAME=VANGUARD 1;OBJECT_ID=1958-002B;EPOCH=2020-10-13T04:52:48.472320;"
    "MEAN_MOTION=10.84869164;ECCENTRICITY=.1845686;INCLINATION=34.2443;RA_OF_ASC_NODE=225.5254;"
    "ARG_OF_PERICENTER=162.2516;MEAN_ANOMALY=205.2356;EPHEMERIS_TYPE=0;CLASSIFICATION_TYPE=U;"
    "NORAD_CAT_ID=5;ELEMENT_SET_NO=999;REV_AT_EPOCH=21814;BSTAR=-.22483E-4;"
    "MEAN_MOTION_DOT=-1.6E-7;MEAN_MOTION_DDOT=0";

// The base object with `key` holding `text`, or not given at all for nullptr.
OmmFields BaseWith(OmmKey key, const char* text) {
  // Starts from a whole, valid object each time, so a refusal or a changed column can come only
  // from the one key that was replaced. The base must itself convert without an error for that to
  // hold.
  OmmFields f = FieldsOf(kBase);
  if (text == nullptr) {
    // The base has already set this key, so both the value and its flag must be undone to look
    // like an object that never had it. Passing "" instead goes through set() and leaves the key
    // given but empty, which the tables test as a case of its own.
    f.value[key].clear();
    f.given[key] = false;
  } else {
    f.set(key, text);
  }
  return f;
}

// One value put into the base object, and the characters expected for it at one place in the
// lines. The other columns and the check digit aren't compared here; the round trips do that.
struct ColumnCase {
  OmmKey key;
  // nullptr leaves the key out, while "" gives it without a value. Both make CLASSIFICATION_TYPE
  // fall back to "U".
  const char* text;
  // 1 or 2. The catalogue number stands on both lines, so its rows are spread over the two.
  int line;
  int column;  // from 1, where `expected` begins
  // Its length sets how many characters are compared, so it must be written at the column's full
  // width with its leading blanks. For the leap second 2016-12-31T23:59:60.5 the time is half a
  // second past 86400 s: the day carries from 366 of 2016 to 1 of 2017, and 0.5 s / 864 us = 578.7
  // rounds to 579, giving "17001.00000579".
  const char* expected;
};
// clang-format off
const ColumnCase kColumnCases[] = {
    // the epoch: a 1E-8 day is 864 microseconds, rounded half to even from the exact time
    {download::EPOCH, "2020-10-13T04:52:48.472319", 1, 19, "20287.20333880"},  // 1 us short
    {download::EPOCH, "2020-10-13T04:52:48.472321", 1, 19, "20287.20333880"},  // 1 us over
    {download::EPOCH, "2020-10-13T04:52:48.47232Z", 1, 19, "20287.20333880"},
    {download::EPOCH, "2020-287T04:52:48.4723200000000000000", 1, 19, "20287.20333880"},
    {download::EPOCH, "2020-10-13T00:00:00", 1, 19, "20287.00000000"},
    {download::EPOCH, "2020-01-01T00:00:00.000432", 1, 19, "20001.00000000"},  // half: to even
    {download::EPOCH, "2020-01-01T00:00:00.001296", 1, 19, "20001.00000002"},  // 1.5: to even
    {download::EPOCH, "2020-01-01T00:00:00.0004320000001", 1, 19, "20001.00000001"},
    {download::EPOCH, "2020-01-01T00:00:00.000431999999", 1, 19, "20001.00000000"},
    {download::EPOCH, "2020-02-29T00:00:00", 1, 19, "20060.00000000"},  // a leap year's day
    {download::EPOCH, "2021-03-01T00:00:00", 1, 19, "21060.00000000"},
    {download::EPOCH, "2000-12-31T18:00:00", 1, 19, "00366.75000000"},  // 2000 is a leap year
    {download::EPOCH, "2020-366T00:00:00", 1, 19, "20366.00000000"},
    {download::EPOCH, "2020-01-01T23:59:59.9996", 1, 19, "20002.00000000"},  // carries a day
    {download::EPOCH, "2020-12-30T23:59:59.9996", 1, 19, "20366.00000000"},  // into day 366
    {download::EPOCH, "2020-12-31T23:59:59.9996", 1, 19, "21001.00000000"},  // and a year
    {download::EPOCH, "2019-12-31T23:59:59.9996", 1, 19, "20001.00000000"},
    {download::EPOCH, "2016-12-31T23:59:60.5", 1, 19, "17001.00000579"},  // a leap second
    {download::EPOCH, "1957-01-01T00:00:00", 1, 19, "57001.00000000"},
    {download::EPOCH, "2056-12-31T23:59:59", 1, 19, "56366.99998843"},
    // the first derivative keeps the text's sign, even where it rounds to nothing
    {download::MEAN_MOTION_DOT, "-0.0", 1, 34, "-.00000000"},
    {download::MEAN_MOTION_DOT, "0", 1, 34, " .00000000"},
    {download::MEAN_MOTION_DOT, "-0.000000004", 1, 34, "-.00000000"},
    {download::MEAN_MOTION_DOT, "0.000000005", 1, 34, " .00000000"},  // half: to even
    {download::MEAN_MOTION_DOT, "0.000000015", 1, 34, " .00000002"},
    {download::MEAN_MOTION_DOT, "0.00000000500000000000000001", 1, 34, " .00000001"},
    {download::MEAN_MOTION_DOT, "0.099999995", 1, 34, " .10000000"},  // carries through
    {download::MEAN_MOTION_DOT, "+.5", 1, 34, " .50000000"},
    {download::MEAN_MOTION_DOT, "-9.9999999e-1", 1, 34, "-.99999999"},
    // the second derivative and BSTAR: a mantissa after "0." and an exponent digit
    {download::MEAN_MOTION_DDOT, "-0.22483E-4", 1, 45, "-22483-4"},
    {download::MEAN_MOTION_DDOT, "1.1606E-5", 1, 45, " 11606-4"},
    {download::MEAN_MOTION_DDOT, "1.5", 1, 45, " 15000+1"},
    {download::MEAN_MOTION_DDOT, "0.5", 1, 45, " 50000-0"},
    {download::MEAN_MOTION_DDOT, nullptr, 1, 45, " 00000-0"},
    {download::BSTAR, "-0", 1, 54, "-00000-0"},  // the sign stays on a zero
    {download::BSTAR, "0.123455", 1, 54, " 12346-0"},  // half: to even, up
    {download::BSTAR, "0.123445", 1, 54, " 12344-0"},  // half: to even, down
    {download::BSTAR, "0.9999951", 1, 54, " 10000+1"},  // the carry moves the exponent
    {download::BSTAR, "9.99994E8", 1, 54, " 99999+9"},
    {download::BSTAR, "0.99999E-9", 1, 54, " 99999-9"},
    {download::BSTAR, "1E-10", 1, 54, " 10000-9"},  // below that, unnormalised
    {download::BSTAR, "-1.23456e-11", 1, 54, "-01235-9"},
    // A value that rounds to nothing is zero, and zero has one spelling.
    {download::BSTAR, "4e-15", 1, 54, " 00000-0"},
    {download::BSTAR, "5e-15", 1, 54, " 00000-0"},  // half of the last digit: to even
    {download::MEAN_MOTION_DDOT, "-4e-15", 1, 45, "-00000-0"},
    {download::BSTAR, "1.5e-14", 1, 54, " 00002-9"},
    // the catalogue number on both lines; Alpha-5 leaves out I and O
    {download::NORAD_CAT_ID, "99999", 1, 3, "99999"},
    {download::NORAD_CAT_ID, "100000", 1, 3, "A0000"},
    {download::NORAD_CAT_ID, "148493", 2, 3, "E8493"},
    {download::NORAD_CAT_ID, "180000", 1, 3, "J0000"},
    {download::NORAD_CAT_ID, "230000", 1, 3, "P0000"},
    {download::NORAD_CAT_ID, "339999", 2, 3, "Z9999"},
    {download::NORAD_CAT_ID, "2.5544E4", 1, 3, "25544"},
    {download::NORAD_CAT_ID, "0", 1, 3, "00000"},
    {download::CLASSIFICATION_TYPE, nullptr, 1, 8, "U"},
    {download::CLASSIFICATION_TYPE, "", 1, 8, "U"},
    {download::CLASSIFICATION_TYPE, "C", 1, 8, "C"},
    {download::OBJECT_ID, "2020-001ABC", 1, 10, "20001ABC"},
    {download::OBJECT_ID, "UNKNOWN", 1, 10, "        "},
    {download::OBJECT_ID, "1998-67A", 1, 10, "        "},
    {download::OBJECT_ID, "1998-067a", 1, 10, "        "},
    {download::OBJECT_ID, "1998-067ABCD", 1, 10, "        "},
    {download::OBJECT_ID, "1998-067", 1, 10, "        "},
    {download::OBJECT_ID, nullptr, 1, 10, "        "},
    {download::EPHEMERIS_TYPE, "2", 1, 63, "2"},
    {download::EPHEMERIS_TYPE, "2.0", 1, 63, "2"},
    {download::EPHEMERIS_TYPE, "SGP4", 1, 63, "0"},
    {download::EPHEMERIS_TYPE, "10", 1, 63, "0"},
    {download::EPHEMERIS_TYPE, nullptr, 1, 63, "0"},
    {download::ELEMENT_SET_NO, nullptr, 1, 65, " 999"},
    {download::ELEMENT_SET_NO, "12345", 1, 65, "2345"},  // its last four digits
    {download::ELEMENT_SET_NO, "7", 1, 65, "   7"},
    // angles, %8.4f
    {download::INCLINATION, "0.00005", 2, 9, "  0.0000"},  // half: to even
    {download::INCLINATION, "0.00015", 2, 9, "  0.0002"},
    {download::INCLINATION, "9.99995", 2, 9, " 10.0000"},
    {download::INCLINATION, "-0", 2, 9, "  0.0000"},  // zero, whatever its sign
    {download::RA_OF_ASC_NODE, "359.99995", 2, 18, "360.0000"},
    {download::ARG_OF_PERICENTER, "999.99994999", 2, 35, "999.9999"},
    {download::MEAN_ANOMALY, "1e2", 2, 44, "100.0000"},
    {download::ECCENTRICITY, "1.1382E-3", 2, 27, "0011382"},
    {download::ECCENTRICITY, "0.00000005", 2, 27, "0000000"},  // half: to even
    {download::ECCENTRICITY, "0.00000015", 2, 27, "0000002"},
    {download::ECCENTRICITY, "0", 2, 27, "0000000"},
    {download::MEAN_MOTION, "15.495200000000002", 2, 53, "15.49520000"},
    {download::MEAN_MOTION, "9.999999995", 2, 53, "10.00000000"},
    {download::MEAN_MOTION, "0.5", 2, 53, " 0.50000000"},
    {download::MEAN_MOTION, "0", 2, 53, " 0.00000000"},
    {download::REV_AT_EPOCH, "12345.0", 2, 64, "12345"},
    {download::REV_AT_EPOCH, "1.2345E4", 2, 64, "12345"},
    {download::REV_AT_EPOCH, "156353", 2, 64, "56353"},  // its last five digits
    {download::REV_AT_EPOCH, "100000", 2, 64, "    0"},
    {download::REV_AT_EPOCH, "5", 2, 64, "    5"},
};
// clang-format on

TEST(OmmToLines, EachColumnRoundsItsText) {
  // Ties are settled on the decimal text and not on a double: 0.00015 is 1.5 steps of 0.0001 and
  // goes to the even 0.0002, though a binary double can't hold 0.00015 exactly. In the epoch rows
  // that end in 59.9996, 400 us are left to midnight, less than half of an 864 us step, so they
  // round up into the next day.
  for (const auto& t : kColumnCases) {
    // text may be nullptr, and adding that to a std::string is undefined, so a word stands in for
    // it.
    SCOPED_TRACE(std::string(download::OmmKeyName(t.key)) + " " + (t.text ? t.text : "(none)"));
    std::string line1;
    std::string line2;
    // ASSERT ends the test at the first row refused. The lines would still be empty then, and
    // substr from a column past their end would throw instead of naming the row.
    ASSERT_EQ(download::OmmToLines(BaseWith(t.key, t.text), line1, line2), "");
    // A two-line set's lines have 69 characters, the last being the check digit. A column that
    // came out too wide or too narrow shows up here even if it isn't the one being compared.
    ASSERT_EQ(line1.size(), 69U);
    ASSERT_EQ(line2.size(), 69U);
    const std::string& line = t.line == 1 ? line1 : line2;
    // Columns count from 1 and substr from 0. MEAN_MOTION at column 53 with 11 characters covers
    // columns 53 to 63, and REV_AT_EPOCH begins right after it at 64, with no blank between them.
    EXPECT_EQ(line.substr(static_cast<std::size_t>(t.column - 1), std::strlen(t.expected)),
              t.expected);
  }
}

// One value that makes the base object unusable, and the whole reason expected for it. The limits
// are tested after rounding: 99.999999995 is 9999999999.5 steps of 1E-8, a tie that goes to the
// even 10000000000, which is 100 and too wide. The sign is tested before: -0.00001 would round to
// an angle of zero but is refused, while the column cases accept "-0".
struct RefusalCase {
  OmmKey key;
  const char* text;  // nullptr: not given
  // Compared as a whole, so a change of wording in the converter has to be made here too. Text
  // that is no number or no date is shown in quotes; a number that is merely out of range stands
  // without them. 2100-02-29 is reported as no date and not as after 2056, so the calendar is
  // checked before the range of years.
  const char* why;
};
// clang-format off
const RefusalCase kRefusals[] = {
    {download::EPOCH, nullptr, "no EPOCH"},
    {download::MEAN_MOTION, nullptr, "no MEAN_MOTION"},
    {download::ECCENTRICITY, nullptr, "no ECCENTRICITY"},
    {download::INCLINATION, nullptr, "no INCLINATION"},
    {download::RA_OF_ASC_NODE, nullptr, "no RA_OF_ASC_NODE"},
    {download::ARG_OF_PERICENTER, nullptr, "no ARG_OF_PERICENTER"},
    {download::MEAN_ANOMALY, nullptr, "no MEAN_ANOMALY"},
    {download::MEAN_MOTION_DOT, nullptr, "no MEAN_MOTION_DOT"},
    {download::REV_AT_EPOCH, nullptr, "no REV_AT_EPOCH"},
    {download::NORAD_CAT_ID, nullptr, "no NORAD_CAT_ID"},
    {download::MEAN_MOTION, "", "no MEAN_MOTION"},  // an empty CSV cell is no value
    // no plain decimal number
    {download::MEAN_MOTION, "nan", "MEAN_MOTION \"nan\" is no number"},
    {download::MEAN_MOTION, "inf", "MEAN_MOTION \"inf\" is no number"},
    {download::MEAN_MOTION, "0x1p3", "MEAN_MOTION \"0x1p3\" is no number"},
    {download::ECCENTRICITY, ".", "ECCENTRICITY \".\" is no number"},
    {download::ECCENTRICITY, "-", "ECCENTRICITY \"-\" is no number"},
    {download::ECCENTRICITY, "0.1.2", "ECCENTRICITY \"0.1.2\" is no number"},
    {download::INCLINATION, "--1", "INCLINATION \"--1\" is no number"},
    {download::INCLINATION, "51,6", "INCLINATION \"51,6\" is no number"},
    {download::INCLINATION, "51 6", "INCLINATION \"51 6\" is no number"},
    {download::BSTAR, "1e", "BSTAR \"1e\" is no number"},
    {download::BSTAR, "1E+", "BSTAR \"1E+\" is no number"},
    {download::BSTAR, "-11606-4", "BSTAR \"-11606-4\" is no number"},  // the column's spelling
    {download::MEAN_MOTION_DDOT, "1d-3", "MEAN_MOTION_DDOT \"1d-3\" is no number"},
    {download::ELEMENT_SET_NO, "x", "ELEMENT_SET_NO \"x\" is no number"},
    {download::NORAD_CAT_ID, "E8493", "NORAD_CAT_ID \"E8493\" is no number"},
    {download::REV_AT_EPOCH, "1\x01", "REV_AT_EPOCH \"1?\" is no number"},  // shown harmlessly
    // values their columns cannot hold
    {download::MEAN_MOTION, "100", "MEAN_MOTION 100 does not fit its column: at most 99.99999999"},
    {download::MEAN_MOTION, "99.999999995",
     "MEAN_MOTION 99.999999995 does not fit its column: at most 99.99999999"},
    {download::MEAN_MOTION, "-1", "MEAN_MOTION -1 is below 0"},
    {download::ECCENTRICITY, "1", "ECCENTRICITY 1 does not fit its column: at most .9999999"},
    {download::ECCENTRICITY, "0.99999995",
     "ECCENTRICITY 0.99999995 does not fit its column: at most .9999999"},
    {download::ECCENTRICITY, "-1E-9", "ECCENTRICITY -1E-9 is below 0"},
    {download::INCLINATION, "1000", "INCLINATION 1000 does not fit its column: at most 999.9999"},
    {download::RA_OF_ASC_NODE, "999.99995",
     "RA_OF_ASC_NODE 999.99995 does not fit its column: at most 999.9999"},
    {download::ARG_OF_PERICENTER, "-0.00001", "ARG_OF_PERICENTER -0.00001 is below 0"},
    {download::MEAN_ANOMALY, "-360", "MEAN_ANOMALY -360 is below 0"},
    {download::MEAN_MOTION_DOT, "1.2",
     "MEAN_MOTION_DOT 1.2 does not fit its column: at most .99999999"},
    {download::MEAN_MOTION_DOT, "-0.999999995",
     "MEAN_MOTION_DOT -0.999999995 does not fit its column: at most .99999999"},
    {download::BSTAR, "1E9", "BSTAR 1E9 does not fit its column: at most 9.9999E8"},
    {download::BSTAR, "-9.99995E8", "BSTAR -9.99995E8 does not fit its column: at most 9.9999E8"},
    {download::MEAN_MOTION_DDOT, "1e99",
     "MEAN_MOTION_DDOT 1e99 does not fit its column: at most 9.9999E8"},
    {download::REV_AT_EPOCH, "-1", "REV_AT_EPOCH -1 is below 0"},
    {download::REV_AT_EPOCH, "12.5", "REV_AT_EPOCH 12.5 is no whole number"},
    {download::ELEMENT_SET_NO, "-3", "ELEMENT_SET_NO -3 is below 0"},
    {download::ELEMENT_SET_NO, "1e-1", "ELEMENT_SET_NO 1e-1 is no whole number"},
    {download::NORAD_CAT_ID, "340000",
     "NORAD_CAT_ID 340000 is above 339999, the most that a two-line set can hold"},
    {download::NORAD_CAT_ID, "1e6",
     "NORAD_CAT_ID 1e6 is above 339999, the most that a two-line set can hold"},
    {download::NORAD_CAT_ID, "-5", "NORAD_CAT_ID -5 is below 0"},
    {download::NORAD_CAT_ID, "5.5", "NORAD_CAT_ID 5.5 is no whole number"},
    {download::CLASSIFICATION_TYPE, "UNCLASSIFIED",
     "CLASSIFICATION_TYPE \"UNCLASSIFIED\" is not one character"},
    // epochs that are no date, or no date a two-line set can hold
    {download::EPOCH, "2020-13-01T00:00:00", "EPOCH \"2020-13-01T00:00:00\" is no date"},
    {download::EPOCH, "2020-00-01T00:00:00", "EPOCH \"2020-00-01T00:00:00\" is no date"},
    {download::EPOCH, "2020-02-30T00:00:00", "EPOCH \"2020-02-30T00:00:00\" is no date"},
    {download::EPOCH, "2019-02-29T00:00:00", "EPOCH \"2019-02-29T00:00:00\" is no date"},
    {download::EPOCH, "2100-02-29T00:00:00", "EPOCH \"2100-02-29T00:00:00\" is no date"},
    {download::EPOCH, "2019-366T00:00:00", "EPOCH \"2019-366T00:00:00\" is no date"},
    {download::EPOCH, "2020-000T00:00:00", "EPOCH \"2020-000T00:00:00\" is no date"},
    {download::EPOCH, "2020-10-13T24:00:00", "EPOCH \"2020-10-13T24:00:00\" is no date"},
    {download::EPOCH, "2020-10-13T23:60:00", "EPOCH \"2020-10-13T23:60:00\" is no date"},
    // a leap second comes only at the end of a day
    {download::EPOCH, "2020-10-13T12:00:60", "EPOCH \"2020-10-13T12:00:60\" is no date"},
    {download::EPOCH, "2020-10-13 04:52:48", "EPOCH \"2020-10-13 04:52:48\" is no date"},
    {download::EPOCH, "2020-10-13T04:52", "EPOCH \"2020-10-13T04:52\" is no date"},
    {download::EPOCH, "2020-10-13T04:52:48.", "EPOCH \"2020-10-13T04:52:48.\" is no date"},
    {download::EPOCH, "2020-10-13T04:52:48ZZ", "EPOCH \"2020-10-13T04:52:48ZZ\" is no date"},
    {download::EPOCH, "2020-10-13T04:52:48+01:00",
     "EPOCH \"2020-10-13T04:52:48+01:00\" is no date"},
    {download::EPOCH, "20287.20333880", "EPOCH \"20287.20333880\" is no date"},
    {download::EPOCH, "1956-12-31T23:59:59",
     "EPOCH \"1956-12-31T23:59:59\" is before 1957, the first year of a two-line set"},
    {download::EPOCH, "2057-01-01T00:00:00",
     "EPOCH \"2057-01-01T00:00:00\" is after 2056, the last year of a two-line set"},
    {download::EPOCH, "2056-12-31T23:59:59.9996",
     "EPOCH \"2056-12-31T23:59:59.9996\" rounds into 2057, past 2056, the last year of a "
     "two-line set"},
};
// clang-format on

TEST(OmmToLines, RefusesWithItsReason) {
  for (const auto& t : kRefusals) {
    SCOPED_TRACE(std::string(download::OmmKeyName(t.key)) + " " + (t.text ? t.text : "(none)"));
    // Something no conversion would write, so that a line which was cleared, or written and then
    // given up, can be told from one never touched.
    std::string line1 = "kept";
    std::string line2 = "kept";
    EXPECT_EQ(download::OmmToLines(BaseWith(t.key, t.text), line1, line2), t.why);
    // a refused object leaves the lines as they were
    EXPECT_EQ(line1, "kept");
    EXPECT_EQ(line2, "kept");
  }
}

// Numbers no reader would hand over, which must still cost little and overflow nothing: the
// digits are counted, never multiplied out, and the exponent saturates.
TEST(OmmToLines, AbsurdNumbersStayCheap) {
  // Put before, inside or after the digits that count, the zeros make a number of some ten
  // thousand digits whose value is still easy to tell by eye.
  const std::string many(10000, '0');
  struct Absurd {
    OmmKey key;
    // A std::string, since these texts are put together at run time; the other tables can do with
    // pointers to literals.
    std::string text;
    int line;              // 0: refused
    int column;            // from 1, where `expected` begins
    // For a refusal only the end is given, because the reason's start holds the number, which is
    // cut short when it is long.
    const char* expected;  // or for a refusal the end of its reason
  };
  // The value must come out exactly despite the length. "1", ten thousand zeros and "e-10007" is
  // 1E10000 * 1E-10007 = 1E-7, the last digit of the eccentricity column. 0.000000005 is a tie
  // that would go to the even zero, but the 1 after ten thousand more zeros puts it above the
  // half, so it gives .00000001: digits far behind the column must still be seen when rounding.
  const Absurd cases[] = {
      {download::MEAN_MOTION, "15.5" + many, 2, 53, "15.50000000"},
      {download::MEAN_MOTION, "0." + many + "1", 2, 53, " 0.00000000"},
      {download::MEAN_MOTION, many + "15.5", 2, 53, "15.50000000"},
      {download::MEAN_MOTION, "1" + many, 0, 0, "... does not fit its column: at most 99.99999999"},
      {download::MEAN_MOTION_DOT, "0.000000005" + many + "1", 1, 34, " .00000001"},
      {download::MEAN_MOTION_DOT, "5e-999999999", 1, 34, " .00000000"},
      {download::MEAN_MOTION_DOT, "1e99999999999999999999999999", 0, 0,
       "1e99999999999999999999999999 does not fit its column: at most .99999999"},
      {download::BSTAR, "-1e-99999999999999999999999", 1, 54, "-00000-0"},
      {download::BSTAR, "1e+1000000000", 0, 0, "does not fit its column: at most 9.9999E8"},
      {download::ECCENTRICITY, "1" + many + "e-10007", 2, 27, "0000001"},
      {download::NORAD_CAT_ID, "25544." + many, 1, 3, "25544"},
      {download::NORAD_CAT_ID, "1e999999999", 0, 0,
       "is above 339999, the most that a two-line set can hold"},
      {download::REV_AT_EPOCH, "1" + many, 2, 64, "    0"},
      {download::REV_AT_EPOCH, "1e999999999", 2, 64, "    0"},
      {download::EPOCH, "2020-10-13T04:52:48.472320" + many + "1", 1, 19, "20287.20333880"},
  };
  for (const auto& t : cases) {
    // Thirty characters are enough to know the row by; the whole text would fill the failure's
    // message with zeros.
    SCOPED_TRACE(std::string(download::OmmKeyName(t.key)) + " " + t.text.substr(0, 30));
    std::string line1;
    std::string line2;
    // BaseWith takes a pointer and finds the end by the terminating zero, which works because none
    // of these texts holds a zero byte. The reason is kept in a variable as several checks below
    // read it.
    const std::string why = download::OmmToLines(BaseWith(t.key, t.text.c_str()), line1, line2);
    if (t.line == 0) {
      const std::string_view end = t.expected;
      // Must come before the subtraction below: with a reason shorter than the expected end, the
      // unsigned difference would wrap round and substr would throw.
      ASSERT_GE(why.size(), end.size());
      EXPECT_EQ(why.substr(why.size() - end.size()), end);
      EXPECT_LT(why.size(), 120U);  // the number is cut short for the operator
      // A refused row has no line to look at, and its column of 0 would turn into a huge index
      // below.
      continue;
    }
    // From here the row is expected to convert. Stopping on a reason keeps the substr below from
    // running on an empty line.
    ASSERT_EQ(why, "");
    const std::string& line = t.line == 1 ? line1 : line2;
    EXPECT_EQ(line.substr(static_cast<std::size_t>(t.column - 1), std::strlen(t.expected)),
              t.expected);
  }
}

}  // namespace
