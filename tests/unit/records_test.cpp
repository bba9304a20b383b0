// SelectEntry: one table entry into the working fields that a data file record is written
// from, the record number and the three 16-bit fields widened, the element values left alone.
#include "station/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Every field its own value, so that a field copied from the wrong place shows.
sat_rec Entry(std::int16_t rec_num, std::uint16_t rx_mode, std::uint32_t tx_mode) {
  sat_rec e{};
  e.rec_num = rec_num;
  std::strcpy(e.rec_name, "AO-07\n");
  e.ALon = 180;
  e.ALat = 0xFFFFFFF6u;  // -10
  e.AOSMode = 3;
  e.TransMode = 4;
  e.RX1Freq = 29.4;
  e.RX2Freq = 145.825;
  e.RXMode = rx_mode;
  e.RXAddress = 9;
  e.RXDoppler = 65534;
  e.TX1Freq = 435.0625;
  e.TX2Freq = 0x1p-1074;
  e.TXMode = tx_mode;
  e.TXAddress = 15;
  e.TXDoppler = 0x80000000u;  // -2147483648
  return e;
}

struct SelectCase {
  const char* why;
  std::int16_t rec_num;
  std::uint32_t velkran_num;
  std::uint16_t rx_mode;
  std::uint32_t tx_mode;
};
// clang-format off
const SelectCase kSelectCases[] = {
    {"a plain record number", 7, 7, 1, 2},
    // widened with its sign: held as 4294967295, written out again as -1
    {"-1 as the record number", -1, 0xFFFFFFFFu, 1, 2},
    {"the most negative record number", -32768, 0xFFFF8000u, 1, 2},
    // widened with zeros: a configured -1 stays 65535, it does not become -1 again
    {"65535 in a 16-bit field", 99, 99, 65535, 0xFFFFFFFFu},
    {"the top bit of a 16-bit field", 99, 99, 0x8000, 0x7FFFFFFFu},
};
// clang-format on

TEST(SelectEntry, CopiesTheEntryAndLeavesTheElementValues) {
  for (const auto& t : kSelectCases) {
    SCOPED_TRACE(t.why);
    auto run = std::make_unique<::Run>();
    run->sat_rec_array[42] = Entry(t.rec_num, t.rx_mode, t.tx_mode);
    WorkingFields& w = run->work;
    std::strcpy(w.SatName, "ISS\n");
    w.SatNum = 25544;
    w.EpochYear = 8;
    w.ElementSet = 999;
    w.EpochRev = 12345;
    w.EpochDay = 264.51782528;
    w.DecayRate = -0.00002182;
    w.Inclination = 51.6;
    w.RAAN = 1.5;
    w.Eccentricity = 0.0006703;
    w.ArgPerigee = 2.5;
    w.MeanAnomaly = 3.5;
    w.MeanMotion = 15.72125391;
    const WorkingFields before = w;

    SelectEntry(*run, 42);

    EXPECT_EQ(w.VelkranNum, t.velkran_num);
    EXPECT_EQ(w.ALon, 180u);
    EXPECT_EQ(w.ALat, 0xFFFFFFF6u);
    EXPECT_EQ(w.AOSMode, 3u);
    EXPECT_EQ(w.TransMode, 4u);
    EXPECT_EQ(w.RX1Freq, 29.4);
    EXPECT_EQ(w.RX2Freq, 145.825);
    EXPECT_EQ(w.RXMode, t.rx_mode);
    EXPECT_EQ(w.RXAddress, 9u);
    EXPECT_EQ(w.RXDoppler, 65534u);
    EXPECT_EQ(w.TX1Freq, 435.0625);
    EXPECT_EQ(w.TX2Freq, 0x1p-1074);
    EXPECT_EQ(w.TXMode, t.tx_mode);
    EXPECT_EQ(w.TXAddress, 15u);
    EXPECT_EQ(w.TXDoppler, 0x80000000u);

    EXPECT_STREQ(w.SatName, "ISS\n");
    EXPECT_EQ(std::memcmp(w.SatName, before.SatName, sizeof w.SatName), 0);
    EXPECT_EQ(w.SatNum, before.SatNum);
    EXPECT_EQ(w.EpochYear, before.EpochYear);
    EXPECT_EQ(w.ElementSet, before.ElementSet);
    EXPECT_EQ(w.EpochRev, before.EpochRev);
    EXPECT_EQ(w.EpochDay, before.EpochDay);
    EXPECT_EQ(w.DecayRate, before.DecayRate);
    EXPECT_EQ(w.Inclination, before.Inclination);
    EXPECT_EQ(w.RAAN, before.RAAN);
    EXPECT_EQ(w.Eccentricity, before.Eccentricity);
    EXPECT_EQ(w.ArgPerigee, before.ArgPerigee);
    EXPECT_EQ(w.MeanAnomaly, before.MeanAnomaly);
    EXPECT_EQ(w.MeanMotion, before.MeanMotion);
  }
}

}  // namespace
