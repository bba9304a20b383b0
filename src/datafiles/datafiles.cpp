#include "datafiles/datafiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/commit.h"
#include "platform/format.h"
#include "station/findings.h"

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

// The lines of a record, formatted into one block, each ended with CR LF: a file gets a record
// in one call, and the lines that depend on the entry alone are formatted once a run.
class Lines {
 public:
  void put(const char* text) { end(platform::format_string(at(), text)); }
  // "%s": the text brings its own line end, which becomes CR LF as every other does.
  void raw(const char* text) {
    for (; *text != '\0'; ++text) {
      if (*text == '\n') buf_[len_++] = '\r';
      buf_[len_++] = *text;
    }
  }
  // %ld, and the real patterns known when built, so that a record's values are written inline.
  void num(std::uint32_t v) { end(platform::format_long_as(at(), static_cast<std::int32_t>(v))); }
  template <int Precision, int Width = 0, bool Left = false>
  void fixed(double v) {
    end(platform::format_fixed_as<Precision, Width, Left>(at(), v));
  }
  void exp(double v) { end(platform::format_exp8_as<11>(at(), v)); }  // %11.8le
  // The same patterns for a real given by its digits (LineDigits).
  template <int Precision, int Scale, int Width = 0, bool Left = false>
  void decimal(std::uint64_t digits) {
    end(platform::format_decimal_as<Precision, Scale, Width, Left>(at(), digits));
  }
  // And for a real given by its columns, whose text they are but for the places before the
  // first digit of the whole part, which hold blanks or zeros. "%12.8lf" of "DDD.DDDDDDDD":
  // those places become blanks.
  void day_columns(const char* c) {
    char* p = at();
    std::memcpy(p, c, 12);
    bool none = Nothing(c[0]);
    if (none) p[0] = ' ';
    if (none && Nothing(c[1])) p[1] = ' ';
    end(12);
  }
  // "%lf" of "AAA.AAAA": from the first digit on, and two zeros more.
  void angle_columns(const char* c) {
    std::size_t skip = Nothing(c[0]) ? (Nothing(c[1]) ? 2 : 1) : 0;
    char* p = at();
    std::memcpy(p, c + skip, 8);
    p[8 - skip] = '0';
    p[9 - skip] = '0';
    end(10 - skip);
  }
  // "%-12.8lf" of "MM.MMMMMMMM": from the first digit on, and blanks to twelve.
  void motion_columns(const char* c) {
    std::size_t skip = Nothing(c[0]) ? 1 : 0;
    char* p = at();
    std::memcpy(p, c + skip, 8);
    std::memcpy(p + 3, c + skip + 3, 8);
    p[11 - skip] = ' ';
    p[11] = ' ';
    end(12);
  }
  void exp_decimal(std::uint32_t digits, bool negative) {
    end(platform::format_exp8_decimal_as<11>(at(), digits, negative));
  }
  std::string_view text() const { return {buf_, len_}; }

 private:
  // A place before the first digit of a whole part: a blank, or a zero printf leaves out.
  static bool Nothing(char c) { return c == ' ' || c == '0'; }
  char* at() { return buf_ + len_; }
  void end(std::size_t n) {
    len_ += n;
    buf_[len_++] = '\r';
    buf_[len_++] = '\n';
  }
  char buf_[14 * (platform::kFormatMax + 2)];  // the longest record: 14 lines
  std::size_t len_ = 0;
};

// From the selected entry: the first four lines of keps.dat's record (its name line is the
// entry's name, which the set's equals), and all of atts.dat's and rxtx.dat's.
void FormatEntryLines(const WorkingFields& w, EntryLines& e) {
  Lines keps;
  keps.num(w.VelkranNum);
  keps.put("Y");
  keps.raw(w.SatName);
  keps.put("Y");
  e.keps = keps.text();

  Lines atts;
  atts.num(w.VelkranNum);
  atts.put("Y");
  atts.num(w.ALon);
  atts.num(w.ALat);
  e.atts = atts.text();

  Lines rxtx;
  rxtx.num(w.VelkranNum);
  rxtx.put("Y");
  rxtx.num(w.AOSMode);
  rxtx.num(w.TransMode);
  rxtx.fixed<3, 7, true>(w.RX1Freq);
  rxtx.fixed<3, 7, true>(w.RX2Freq);
  rxtx.num(w.RXMode);
  rxtx.num(w.RXAddress);
  rxtx.num(w.RXDoppler);
  rxtx.fixed<3, 7, true>(w.TX1Freq);
  rxtx.fixed<3, 7, true>(w.TX2Freq);
  rxtx.num(w.TXMode);
  rxtx.num(w.TXAddress);
  rxtx.num(w.TXDoppler);
  e.rxtx = rxtx.text();
}

// Lines 5 to 14 of keps.dat's record: the set's elements, from its digits where given.
Lines ElementLines(const WorkingFields& w, const LineDigits* digits) {
  Lines keps;
  keps.num(w.EpochYear);
  if (digits != nullptr) {
    // The same text, with no rounding to decide. The eccentricity's seven digits round to six
    // decimals by their last, which the real's error cannot move unless it is a 5: the product
    // decides only then. A mean motion with nine decimals is rounded to eight as a real.
    const LineDigits& d = *digits;
    keps.day_columns(d.day);
    keps.angle_columns(d.angles[0]);
    keps.angle_columns(d.angles[1]);
    if (d.eccentricity % 10 != 5) {
      keps.decimal<6, 6>((d.eccentricity + 5) / 10);
    } else {
      keps.fixed<6>(w.Eccentricity);
    }
    keps.angle_columns(d.angles[2]);
    keps.angle_columns(d.angles[3]);
    if (d.motion != nullptr) {
      keps.motion_columns(d.motion);
    } else {
      keps.fixed<8, 12, true>(w.MeanMotion);
    }
    keps.exp_decimal(d.decay, d.decay_negative);
  } else {
    keps.fixed<8, 12>(w.EpochDay);
    keps.fixed<6>(w.Inclination);
    keps.fixed<6>(w.RAAN);
    keps.fixed<6>(w.Eccentricity);
    keps.fixed<6>(w.ArgPerigee);
    keps.fixed<6>(w.MeanAnomaly);
    keps.fixed<8, 12, true>(w.MeanMotion);
    keps.exp(w.DecayRate);
  }
  keps.num(w.EpochRev);
  return keps;
}

// A write or the closing flush of a data file failed: which file and why goes to standard
// error, as the commit's own failures do, then the file's message as it always was.
[[noreturn]] void CannotWrite(const replacement_file& f, const DataFile& d) {
  const std::string why = f.failure();
  if (!why.empty()) {
    (void)std::fputs(("velkran4: cannot write " + why + "\n").c_str(), stderr);
    (void)std::fflush(stderr);
  }
  EndRun(1, d.cannot_write);
}

}  // namespace

void OpenDataFiles(Run& run) {
  for (const DataFile& d : kDataFiles) {
    replacement_file& f = run.files.*d.stream;
    if (!f.open(d.name, *run.io)) {
      // A folder turned read-only or full under the run: which file and why, as for a write.
      const std::string why = f.open_failure();
      if (!why.empty()) {
        (void)std::fputs(("velkran4: cannot make " + why + "\n").c_str(), stderr);
        (void)std::fflush(stderr);
      }
      EndRun(1, d.cannot_write);
    }
  }
}

void CheckDataFiles(Run& run) {
  for (const DataFile& d : kDataFiles) {
    bool modes_kept = true;
    if (!(run.files.*d.stream).would_open(d.name, *run.io, &modes_kept)) {
      Note(run, Severity::error, d.name, 0,
           "cannot be written: a folder of that name, or no permission to write it or to make a "
           "file in its folder");
      EndRun(1, d.cannot_write);
    }
    if (!modes_kept) {
      Note(run, Severity::warning, d.name, 0,
           "its file system keeps no modes: the new file gets the mode the file system gives "
           "it, not the old file's");
    }
  }
}

void WriteHeaders(Run& run) {
  const char* kinds[] = {"2", "3", "4"};
  int i = 0;
  for (const DataFile& d : kDataFiles) {
    Lines out;
    out.put(kinds[i++]);
    out.put("101");
    (run.files.*d.stream).put(out.text());
  }
}

void OutputData(Run& run, EntryLines* entry, const LineDigits* digits) {
  const WorkingFields& w = run.work;
  EntryLines own;
  EntryLines& e = entry != nullptr ? *entry : own;
  if (e.keps.empty()) FormatEntryLines(w, e);

  const Lines keps = ElementLines(w, digits);

  run.files.OutFile1.put(e.keps);
  run.files.OutFile1.put(keps.text());
  run.files.OutFile2.put(e.atts);
  run.files.OutFile3.put(e.rxtx);

  // A full disk shows here, not only at the close: no point converting on into nothing.
  for (const DataFile& d : kDataFiles) {
    if ((run.files.*d.stream).failed()) CannotWrite(run.files.*d.stream, d);
  }
}

void WriteTrailers(Run& run) {
  for (const DataFile& d : kDataFiles) {
    replacement_file& f = run.files.*d.stream;
    Lines last;
    last.put("100");
    f.put(last.text());
    f.start_close();  // the three go to disk together, not one after another
  }
  for (const DataFile& d : kDataFiles) {
    if (!(run.files.*d.stream).close()) CannotWrite(run.files.*d.stream, d);
  }
  // All three are complete and on disk before the first replaces its old copy, and from then
  // on no signal cuts the run short: the three go in place together, or none does.
  replacement_file* files[] = {&run.files.OutFile1, &run.files.OutFile2, &run.files.OutFile3};
  run.signals.hold();
  bool unfinished = false;
  std::string said;
  int failed = platform::commit(files, &unfinished, &said);
  // Standard output keeps the messages it always had; which file failed and why, or what could
  // not be removed from a set put in place, goes beside them.
  if (!said.empty()) {
    (void)std::fputs(("velkran4: " + said + "\n").c_str(), stderr);
    (void)std::fflush(stderr);
  }
  if (failed >= 0 && unfinished) {
    EndRun(1, std::string(kDataFiles[failed].cannot_write) +
                  "velkran4: the data files are left part-replaced; the next run in this folder "
                  "makes them whole\n");
  }
  if (failed >= 0) EndRun(1, kDataFiles[failed].cannot_write);
  for (const DataFile& d : kDataFiles) platform::print(run.console, d.created);
}

std::string KepsElementLines(const WorkingFields& w, const LineDigits* digits) {
  return std::string(ElementLines(w, digits).text());
}

void DiscardDataFiles(Run& run) {
  for (const DataFile& d : kDataFiles) (run.files.*d.stream).discard();
}
