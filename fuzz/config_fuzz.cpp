// Fuzzes the configuration loader over arbitrary file bytes, the first byte choosing how many
// bytes each read(2) hands over. The table, the pass count, the working fields and everything
// printed must be what reference.h makes of the same bytes, and a wrong header must end the
// run with its message and status 1.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/config.h"
#include "harness.h"
#include "reference.h"
#include "station/records.h"

namespace {

// Puts the input's bytes in an in-memory file, runs LoadSatTable on it and compares the outcome
// with what ref::load makes of the same bytes. The loader's end status, message and printed text
// are collected first, then the reference is computed. A header the reference rejects must leave
// the table untouched; otherwise every entry and the working fields are compared through
// check_station. The /dev/null descriptor is opened once and shared by all inputs.
int dev_null = -1;

// Compares bits, not values: a NaN matches the same NaN, and 0.0 differs from -0.0, which == would
// get the other way round.
bool same_real(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Takes loose values because a table entry and the working fields are different types with the
// same fields.
void check_station(const ref::station& want, std::uint32_t ALon, std::uint32_t ALat,
                   std::uint32_t AOSMode, std::uint32_t TransMode, double RX1Freq, double RX2Freq,
                   std::uint32_t RXMode, std::uint32_t RXAddress, std::uint32_t RXDoppler,
                   double TX1Freq, double TX2Freq, std::uint32_t TXMode, std::uint32_t TXAddress,
                   std::uint32_t TXDoppler) {
  FUZZ_CHECK(want.ALon == ALon && want.ALat == ALat);
  FUZZ_CHECK(want.AOSMode == AOSMode && want.TransMode == TransMode);
  FUZZ_CHECK(same_real(want.RX1Freq, RX1Freq) && same_real(want.RX2Freq, RX2Freq));
  FUZZ_CHECK(want.RXMode == RXMode && want.RXAddress == RXAddress && want.RXDoppler == RXDoppler);
  FUZZ_CHECK(same_real(want.TX1Freq, TX1Freq) && same_real(want.TX2Freq, TX2Freq));
  FUZZ_CHECK(want.TXMode == TXMode && want.TXAddress == TXAddress && want.TXDoppler == TXDoppler);
}

void check_entry(const ref::entry& want, const sat_rec& e) {
  // The search stays within the array, so a name without a terminator fails here before the
  // comparison below reads it as a string.
  FUZZ_CHECK(std::memchr(e.rec_name, '\0', sizeof e.rec_name) != nullptr);
  FUZZ_CHECK(want.rec_name == e.rec_name);
  FUZZ_CHECK(want.rec_num == e.rec_num);
  const ref::station& v = want.values;
  check_station(v, e.ALon, e.ALat, e.AOSMode, e.TransMode, e.RX1Freq, e.RX2Freq, e.RXMode,
                e.RXAddress, e.RXDoppler, e.TX1Freq, e.TX2Freq, e.TXMode, e.TXAddress, e.TXDoppler);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dev_null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::chunk_io io(fuzz::chunk_size(data[0]));
  std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

  int fd = memfd_create("velkran4.cfg", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);

  fuzz::captured_run captured(io, dev_null);
  auto& run = captured.run;
  FUZZ_CHECK(run->files.cfgfile.open(fd, io));
  // As the program opens it: a UTF-8 byte-order mark is passed over before the header is read,
  // and a read of one byte at a time must find it too.
  run->files.cfgfile.take_mark();

  int status = 0;
  std::string message;
  try {
    LoadSatTable(*run);
  } catch (const RunEnd& end) {
    status = end.status;
    message = end.message;
  }
  std::string printed = captured.printed();

  auto want = std::make_unique<ref::table>();
  ref::load(file, *want);

  if (!want->header_ok) {
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(message == "\nIncorrect Configuration Header\n");
    FUZZ_CHECK(printed.empty());
    FUZZ_CHECK(run->total == 0);
    for (const sat_rec& e : run->sat_rec_array) FUZZ_CHECK(e.rec_name[0] == '\0');
    return 0;
  }
  FUZZ_CHECK(status == 0);
  FUZZ_CHECK(!run->files.cfgfile.is_open());
  FUZZ_CHECK(run->total == want->total);
  FUZZ_CHECK(run->total >= 0 && run->total <= 100);
  FUZZ_CHECK(printed == want->printed);
  for (int i = 0; i < kTableSize; ++i) check_entry(want->entries[i], run->sat_rec_array[i]);
  const WorkingFields& w = run->work;
  check_station(want->working, w.ALon, w.ALat, w.AOSMode, w.TransMode, w.RX1Freq, w.RX2Freq,
                w.RXMode, w.RXAddress, w.RXDoppler, w.TX1Freq, w.TX2Freq, w.TXMode, w.TXAddress,
                w.TXDoppler);
  return 0;
}
