#include "config/config.h"

#include <cstdio>
#include <cstring>

#include "platform/scan.h"

namespace {

constexpr std::size_t kLine = 80;
constexpr const char* kCannotRead = "Cannot open input Configuration File <VELKRAN4.CFG>\n";

void ReadCfgLine(Run& run, char (&buf)[kLine]) {
  run.files.cfgfile.read_line(buf, kLine);
  if (run.files.cfgfile.failed()) EndRun(1, kCannotRead);
}

bool HeaderIsRight(const char* header_1, const char* header_2) {
  return std::strncmp(header_1, "VELKRAN4 Configuration File", 27) == 0 &&
         std::strncmp(header_2, "Copyright Grelmondavistra 1994", 30) == 0;
}

}  // namespace

void LoadSatTable(Run& run) {
  char header_1[kLine] = "";
  char header_2[kLine] = "";
  ReadCfgLine(run, header_1);
  ReadCfgLine(run, header_2);
  if (!HeaderIsRight(header_1, header_2)) EndRun(1, "\nIncorrect Configuration Header\n");

  // A line that does not convert leaves its variable as the previous record set it, and that
  // value is stored again: these live across passes on purpose.
  WorkingFields& w = run.work;
  std::uint32_t number = 0;
  char name[14] = "";
  char cfg_line[17][kLine];

  while (!run.files.cfgfile.eof()) {
    if (run.total < INT16_MAX) ++run.total;  // counts on past 100 only to be lowered to it
    for (auto& line : cfg_line) {
      line[0] = '\0';
      ReadCfgLine(run, line);
    }

    bool numbered = platform::scan(cfg_line[0], "%ld", number) == 1;
    auto index = static_cast<std::int32_t>(number);
    // A number outside the table would store outside it: such a record is left out. A pass
    // that merely reuses such a number has been reported already.
    bool in_table = index >= 0 && index < kTableSize;
    if (numbered && !in_table) {
      char note[80];
      (void)std::snprintf(note, sizeof note,
                          "Record number %ld is outside 0 to 99 and is ignored\n",
                          static_cast<long>(index));
      platform::print(run.console, note);
    }
    sat_rec ignored{};  // where a left-out record's values go; never read
    sat_rec& e = in_table ? run.sat_rec_array[index] : ignored;
    e.rec_num = static_cast<std::int16_t>(number);
    platform::scan(cfg_line[1], "%13s", name);
    (void)std::snprintf(e.rec_name, sizeof e.rec_name, "%s\n", name);
    platform::scan(cfg_line[2], "%ld", w.ALon);
    e.ALon = w.ALon;
    platform::scan(cfg_line[3], "%ld", w.ALat);
    e.ALat = w.ALat;
    platform::scan(cfg_line[4], "%ld", w.AOSMode);
    e.AOSMode = w.AOSMode;
    platform::scan(cfg_line[5], "%ld", w.TransMode);
    e.TransMode = w.TransMode;
    platform::scan(cfg_line[6], "%lf", w.RX1Freq);
    e.RX1Freq = w.RX1Freq;
    platform::scan(cfg_line[7], "%lf", w.RX2Freq);
    e.RX2Freq = w.RX2Freq;
    platform::scan(cfg_line[8], "%ld", w.RXMode);
    e.RXMode = static_cast<std::uint16_t>(w.RXMode);
    platform::scan(cfg_line[9], "%ld", w.RXAddress);
    e.RXAddress = static_cast<std::uint16_t>(w.RXAddress);
    platform::scan(cfg_line[10], "%ld", w.RXDoppler);
    e.RXDoppler = static_cast<std::uint16_t>(w.RXDoppler);
    platform::scan(cfg_line[11], "%lf", w.TX1Freq);
    e.TX1Freq = w.TX1Freq;
    platform::scan(cfg_line[12], "%lf", w.TX2Freq);
    e.TX2Freq = w.TX2Freq;
    platform::scan(cfg_line[13], "%ld", w.TXMode);
    e.TXMode = w.TXMode;
    platform::scan(cfg_line[14], "%ld", w.TXAddress);
    e.TXAddress = w.TXAddress;
    platform::scan(cfg_line[15], "%ld", w.TXDoppler);
    e.TXDoppler = w.TXDoppler;
  }
  run.files.cfgfile.close();

  if (run.total > 100) {
    platform::clear_screen(run.console);
    platform::print(run.console,
                    "\nWARNING !!!\n"
                    "Your VELKRAN4.CFG File has more than 99 entries. \n"
                    "Only the first 99 will be entered\n"
                    "Press any key to continue\n");
    platform::wait_key(run.console);
    platform::print(run.console, "\n\n");
    run.total = 100;
  }
}
