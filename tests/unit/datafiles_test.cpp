// The three data files as the tracking program reads them: every line of a record in its place
// with its pattern, CR LF line ends, and files that replace the old ones only once all three are
// complete.
#include "datafiles/datafiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "support.h"

namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"keps.dat", "atts.dat", "rxtx.dat"};
const char* const kCreated =
    "The output file KEPS.DAT has been successfully created.\n"
    "The output file ATTS.DAT has been successfully created.\n"
    "The output file RXTX.DAT has been successfully created.\n";

std::string Slurp(const fs::path& p) { return support::read_file(p); }

void Spit(const fs::path& p, const std::string& text) { support::write_file(p, text); }

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Makes a write or a close of one data file fail; the file is told by what its descriptor
// is open on, so the test does not depend on when the writer flushes.
class FailingIo : public platform::io_ops {
 public:
  FailingIo(std::string name, bool on_write) : name_(std::move(name)), on_write_(on_write) {}
  ssize_t write(int fd, const void* buf, std::size_t n) override {
    if (on_write_ && Names(fd)) {
      errno = ENOSPC;
      return -1;
    }
    return io_ops::write(fd, buf, n);
  }
  int close(int fd) override {
    bool fail = !on_write_ && Names(fd);
    int r = io_ops::close(fd);
    if (fail) {
      errno = EIO;
      return -1;
    }
    return r;
  }

 private:
  bool Names(int fd) const { return support::name_of(fd).rfind(name_, 0) == 0; }
  std::string name_;
  bool on_write_;
};

class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<::Run>();
    run_->console.out = out_.file();
  }
  void TearDown() override { run_.reset(); }

  void Open(platform::io_ops& io = platform::system_io()) {
    run_->io = &io;
    platform::replacement_file* files[] = {&run_->files.OutFile1, &run_->files.OutFile2,
                                           &run_->files.OutFile3};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(files[i]->open((scratch_ / kNames[i]).c_str(), io)) << kNames[i];
    }
  }

  std::string Printed() { return out_.text(); }

  support::scratch_dir scratch_{"velkran4-datafiles-"};
  const fs::path& dir_ = scratch_.path();
  support::captured_output out_;
  std::unique_ptr<::Run> run_;
};

// Values chosen so that each pattern shows what sets it apart: a width that pads on the left or
// on the right, six decimals, the exponent form, a 32-bit value written as signed.
void FirstSatellite(WorkingFields& w) {
  w.VelkranNum = 7;
  std::strcpy(w.SatName, "AO-07\n");
  w.EpochYear = 8;
  w.EpochDay = 64.5;
  w.Inclination = 101.7654321;
  w.RAAN = 2.5;
  w.Eccentricity = 0.0006703;
  w.ArgPerigee = -12.25;
  w.MeanAnomaly = 359.9999996;
  w.MeanMotion = 2.05877426;
  w.DecayRate = -0.00002182;
  w.EpochRev = 12345;
  w.ALon = 180;
  w.ALat = 0xFFFFFFF6u;
  w.AOSMode = 1;
  w.TransMode = 2;
  w.RX1Freq = 29.4;
  w.RX2Freq = 435.5;
  w.RXMode = 65535;
  w.RXAddress = 3;
  w.RXDoppler = 0;
  w.TX1Freq = 1296.0;
  w.TX2Freq = 0.0;
  w.TXMode = 0xFFFFFFFFu;
  w.TXAddress = 0x80000000u;
  w.TXDoppler = 0x7FFFFFFFu;
}

const char* const kFirstKeps =
    "7\r\nY\r\nAO-07\r\nY\r\n8\r\n 64.50000000\r\n101.765432\r\n2.500000\r\n0.000670\r\n"
    "-12.250000\r\n360.000000\r\n2.05877426  \r\n-2.18200000e-05\r\n12345\r\n";
const char* const kFirstAtts = "7\r\nY\r\n180\r\n-10\r\n";
const char* const kFirstRxtx =
    "7\r\nY\r\n1\r\n2\r\n29.400 \r\n435.500\r\n65535\r\n3\r\n0\r\n1296.000\r\n0.000  \r\n"
    "-1\r\n-2147483648\r\n2147483647\r\n";

// A name line with a blank in it and all twelve characters it may hold; a record number held
// as 4294967295.
void SecondSatellite(WorkingFields& w) {
  w.VelkranNum = 0xFFFFFFFFu;
  std::strcpy(w.SatName, "ISS (ZARYA)\n");
  w.EpochYear = 2024;
  w.EpochDay = 264.51782528;
  w.Inclination = 51.64;
  w.RAAN = 0.0;
  w.Eccentricity = 0.1;
  w.ArgPerigee = 90.0;
  w.MeanAnomaly = 1e-7;
  w.MeanMotion = 15.72125391;
  w.DecayRate = 0.000123456785;
  w.EpochRev = 0;
  w.ALon = 0;
  w.ALat = 90;
  w.AOSMode = 0xFFFFFFFFu;
  w.TransMode = 0;
  w.RX1Freq = 145.8;
  w.RX2Freq = -1.5;
  w.RXMode = 0;
  w.RXAddress = 65535;
  w.RXDoppler = 1;
  w.TX1Freq = 437.8;
  w.TX2Freq = 10.0;
  w.TXMode = 0;
  w.TXAddress = 255;
  w.TXDoppler = 1;
}

const char* const kSecondKeps =
    "-1\r\nY\r\nISS (ZARYA)\r\nY\r\n2024\r\n264.51782528\r\n51.640000\r\n0.000000\r\n"
    "0.100000\r\n90.000000\r\n0.000000\r\n15.72125391 \r\n1.23456785e-04\r\n0\r\n";
const char* const kSecondAtts = "-1\r\nY\r\n0\r\n90\r\n";
const char* const kSecondRxtx =
    "-1\r\nY\r\n-1\r\n0\r\n145.800\r\n-1.500 \r\n0\r\n65535\r\n1\r\n437.800\r\n10.000 \r\n"
    "0\r\n255\r\n1\r\n";

TEST_F(DataFiles, TwoRecordsLineByLine) {
  Spit(dir_ / "keps.dat", "an old copy\r\n");
  Open();
  WriteHeaders(*run_);
  FirstSatellite(run_->work);
  OutputData(*run_);
  SecondSatellite(run_->work);
  OutputData(*run_);

  // Nothing is in place before the trailers: the old copy stands, the others do not exist yet.
  EXPECT_EQ(Slurp(dir_ / "keps.dat"), "an old copy\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "atts.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "rxtx.dat"));
  EXPECT_EQ(Printed(), "");

  WriteTrailers(*run_);
  EXPECT_EQ(Slurp(dir_ / "keps.dat"),
            std::string("2\r\n101\r\n") + kFirstKeps + kSecondKeps + "100\r\n");
  EXPECT_EQ(Slurp(dir_ / "atts.dat"),
            std::string("3\r\n101\r\n") + kFirstAtts + kSecondAtts + "100\r\n");
  EXPECT_EQ(Slurp(dir_ / "rxtx.dat"),
            std::string("4\r\n101\r\n") + kFirstRxtx + kSecondRxtx + "100\r\n");
  EXPECT_EQ(Printed(), kCreated);
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"atts.dat", "keps.dat", "rxtx.dat"}));
}

// Every real of a record from its fields, each a little past the half of its last place, so
// that one cut off rather than rounded shows; the decay rate's double lies just below the half.
TEST_F(DataFiles, EachRealRoundsAtItsLastPlace) {
  Open();
  WriteHeaders(*run_);
  WorkingFields& w = run_->work;
  FirstSatellite(w);
  w.EpochDay = 1.123456786;
  w.Inclination = 51.6416667;
  w.RAAN = 101.7654325;
  w.Eccentricity = 0.0006706;
  w.ArgPerigee = 12.3456789;
  w.MeanMotion = 2.058774266;
  w.DecayRate = 1.234567845e-4;
  w.RX1Freq = 145.8256;
  w.RX2Freq = 29.4006;
  w.TX1Freq = 435.0629;
  w.TX2Freq = 10.0109;
  OutputData(*run_);
  WriteTrailers(*run_);
  EXPECT_EQ(Slurp(dir_ / "keps.dat"),
            "2\r\n101\r\n7\r\nY\r\nAO-07\r\nY\r\n8\r\n  1.12345679\r\n51.641667\r\n"
            "101.765433\r\n0.000671\r\n12.345679\r\n360.000000\r\n2.05877427  \r\n"
            "1.23456784e-04\r\n12345\r\n100\r\n");
  EXPECT_EQ(Slurp(dir_ / "rxtx.dat"),
            "4\r\n101\r\n7\r\nY\r\n1\r\n2\r\n145.826\r\n29.401 \r\n65535\r\n3\r\n0\r\n"
            "435.063\r\n10.011 \r\n-1\r\n-2147483648\r\n2147483647\r\n100\r\n");
}

TEST_F(DataFiles, NoRecordLeavesThreeLinesEach) {
  Open();
  WriteHeaders(*run_);
  WriteTrailers(*run_);
  EXPECT_EQ(Slurp(dir_ / "keps.dat"), "2\r\n101\r\n100\r\n");
  EXPECT_EQ(Slurp(dir_ / "atts.dat"), "3\r\n101\r\n100\r\n");
  EXPECT_EQ(Slurp(dir_ / "rxtx.dat"), "4\r\n101\r\n100\r\n");
  EXPECT_EQ(Printed(), kCreated);
}

struct FailCase {
  const char* file;
  bool on_write;
  const char* message;
};
// clang-format off
const FailCase kFailCases[] = {
    {"keps.dat", true, "Can't write KEPS.DAT file\n"},
    {"atts.dat", true, "Can't write ATTS.DAT file\n"},
    {"rxtx.dat", true, "Can't write RXTX.DAT file\n"},
    // a close can lose what the writes handed over (a full disk on a network file system)
    {"keps.dat", false, "Can't write KEPS.DAT file\n"},
    {"rxtx.dat", false, "Can't write RXTX.DAT file\n"},
};
// clang-format on

// A lost write names its own file, and none of the three replaces its old copy, not even one
// that was complete: the station keeps a matching set.
TEST_F(DataFiles, AFailedWriteOrCloseLeavesTheOldFiles) {
  for (const auto& t : kFailCases) {
    SCOPED_TRACE(std::string(t.file) + (t.on_write ? " write" : " close"));
    for (const char* name : kNames) Spit(dir_ / name, std::string("old ") + name + "\r\n");
    FailingIo io(t.file, t.on_write);
    Open(io);
    WriteHeaders(*run_);
    FirstSatellite(run_->work);
    OutputData(*run_);
    try {
      WriteTrailers(*run_);
      ADD_FAILURE() << "the run went on";
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.status, 1);
      EXPECT_EQ(end.message, t.message);
    }
    DiscardDataFiles(*run_);
    EXPECT_EQ(Printed(), "");
    for (const char* name : kNames) {
      EXPECT_EQ(Slurp(dir_ / name), std::string("old ") + name + "\r\n") << name;
    }
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"atts.dat", "keps.dat", "rxtx.dat"}));
  }
}

}  // namespace
