#include "datafiles/datafiles.h"

#include "driver/check.h"
#include "platform/format.h"

namespace {

using platform::replacement_file;

struct DataFile {
  replacement_file Streams::*stream;
  const char* name;
  const char* cannot_write;
  const char* created;
};

const DataFile kDataFiles[] = {
    {&Streams::OutFile1, "keps.dat", "Can't write KEPS.DAT file\n",
     "The output file KEPS.DAT has been successfully created.\n"},
    {&Streams::OutFile2, "atts.dat", "Can't write ATTS.DAT file\n",
     "The output file ATTS.DAT has been successfully created.\n"},
    {&Streams::OutFile3, "rxtx.dat", "Can't write RXTX.DAT file\n",
     "The output file RXTX.DAT has been successfully created.\n"},
};

// One line of a record, formatted and ended with CR LF. Only `raw` text may hold a line end.
class Line {
 public:
  explicit Line(replacement_file& f) : f_(f) {}
  void put(const char* text) { end(platform::format_string(buf_, text)); }
  void raw(const char* text) { f_.write(text); }  // "%s": the text brings its own line end
  void num(std::uint32_t v) { end(platform::format_long(buf_, static_cast<std::int32_t>(v))); }
  void fixed(double v, int precision, int width = 0, bool left = false) {
    end(platform::format_fixed(buf_, v, precision, width, left));
  }
  void exp(double v, int precision, int width) {
    end(platform::format_exp(buf_, v, precision, width));
  }

 private:
  void end(std::size_t len) { f_.write_line({buf_, len}); }
  replacement_file& f_;
  char buf_[platform::kFormatMax]{};
};

}  // namespace

void OpenDataFiles(Run& run) {
  for (const DataFile& d : kDataFiles) {
    if (!(run.files.*d.stream).open(d.name, *run.io)) EndRun(1, d.cannot_write);
  }
}

void CheckDataFiles(Run& run) {
  for (const DataFile& d : kDataFiles) {
    if (!(run.files.*d.stream).would_open(d.name, *run.io)) {
      Note(run, Severity::error, d.name, 0,
           "cannot be written: a folder of that name, or no permission to write it or to make a "
           "file in its folder");
      EndRun(1, d.cannot_write);
    }
  }
}

void WriteHeaders(Run& run) {
  const char* kinds[] = {"2", "3", "4"};
  int i = 0;
  for (const DataFile& d : kDataFiles) {
    Line out(run.files.*d.stream);
    out.put(kinds[i++]);
    out.put("101");
  }
}

void OutputData(Run& run) {
  const WorkingFields& w = run.work;

  Line keps(run.files.OutFile1);
  keps.num(w.VelkranNum);
  keps.put("Y");
  keps.raw(w.SatName);
  keps.put("Y");
  keps.num(w.EpochYear);
  keps.fixed(w.EpochDay, 8, 12);
  keps.fixed(w.Inclination, 6);
  keps.fixed(w.RAAN, 6);
  keps.fixed(w.Eccentricity, 6);
  keps.fixed(w.ArgPerigee, 6);
  keps.fixed(w.MeanAnomaly, 6);
  keps.fixed(w.MeanMotion, 8, 12, true);
  keps.exp(w.DecayRate, 8, 11);
  keps.num(w.EpochRev);

  Line atts(run.files.OutFile2);
  atts.num(w.VelkranNum);
  atts.put("Y");
  atts.num(w.ALon);
  atts.num(w.ALat);

  Line rxtx(run.files.OutFile3);
  rxtx.num(w.VelkranNum);
  rxtx.put("Y");
  rxtx.num(w.AOSMode);
  rxtx.num(w.TransMode);
  rxtx.fixed(w.RX1Freq, 3, 7, true);
  rxtx.fixed(w.RX2Freq, 3, 7, true);
  rxtx.num(w.RXMode);
  rxtx.num(w.RXAddress);
  rxtx.num(w.RXDoppler);
  rxtx.fixed(w.TX1Freq, 3, 7, true);
  rxtx.fixed(w.TX2Freq, 3, 7, true);
  rxtx.num(w.TXMode);
  rxtx.num(w.TXAddress);
  rxtx.num(w.TXDoppler);

  // A full disk shows here, not only at the close: no point converting on into nothing.
  for (const DataFile& d : kDataFiles) {
    if ((run.files.*d.stream).failed()) EndRun(1, d.cannot_write);
  }
}

void WriteTrailers(Run& run) {
  for (const DataFile& d : kDataFiles) {
    replacement_file& f = run.files.*d.stream;
    Line(f).put("100");
    if (!f.close()) EndRun(1, d.cannot_write);
  }
  // All three are complete and on disk before the first replaces its old copy, and from then
  // on no signal cuts the run short: the three go in place together, or none does.
  replacement_file* files[] = {&run.files.OutFile1, &run.files.OutFile2, &run.files.OutFile3};
  run.signals.hold();
  int failed = platform::commit(files);
  if (failed >= 0) EndRun(1, kDataFiles[failed].cannot_write);
  for (const DataFile& d : kDataFiles) platform::print(run.console, d.created);
}

void DiscardDataFiles(Run& run) {
  for (const DataFile& d : kDataFiles) (run.files.*d.stream).discard();
}
