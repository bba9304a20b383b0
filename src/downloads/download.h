// What a download of element sets holds, whatever its form: sets of two element lines behind a
// name line (3LE text), or OMM objects, a value a key (CSV, JSON, XML, KVN). Each form has a
// small reader of its own that hands what it finds to a `Sink`; one converter turns OMM values
// into the two element lines, and the matching and merging is done once, over sets.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"

namespace download {

using platform::trimmed;
// Why an object is dropped whose value of `key` is longer than the `most` a reader holds.
std::string RunsOver(int key, std::size_t most);

// The OMM keys that make the two element lines; every other key is passed over.
enum OmmKey : int {
  OBJECT_NAME,
  OBJECT_ID,
  EPOCH,
  MEAN_MOTION,
  ECCENTRICITY,
  INCLINATION,
  RA_OF_ASC_NODE,
  ARG_OF_PERICENTER,
  MEAN_ANOMALY,
  EPHEMERIS_TYPE,
  CLASSIFICATION_TYPE,
  NORAD_CAT_ID,
  ELEMENT_SET_NO,
  REV_AT_EPOCH,
  BSTAR,
  MEAN_MOTION_DOT,
  MEAN_MOTION_DDOT,
};
inline constexpr int kOmmKeys = MEAN_MOTION_DDOT + 1;

// Their names, as views, so that a key is compared without measuring a name; each ends in its
// NUL still.
inline constexpr std::string_view kOmmKeyNames[kOmmKeys] = {
    "OBJECT_NAME",     "OBJECT_ID",           "EPOCH",
    "MEAN_MOTION",     "ECCENTRICITY",        "INCLINATION",
    "RA_OF_ASC_NODE",  "ARG_OF_PERICENTER",   "MEAN_ANOMALY",
    "EPHEMERIS_TYPE",  "CLASSIFICATION_TYPE", "NORAD_CAT_ID",
    "ELEMENT_SET_NO",  "REV_AT_EPOCH",        "BSTAR",
    "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT",
};

// The key's index, or -1 for a key not used; keys are spelt exactly, in capitals. Readers ask
// it of every key of every object: only the names of one length can match.
inline int OmmKeyOf(std::string_view key) {
  auto among = [key](std::initializer_list<OmmKey> keys) {
    for (OmmKey k : keys) {
      if (key == kOmmKeyNames[k]) return static_cast<int>(k);
    }
    return -1;
  };
  switch (key.size()) {
    case 5:
      return among({EPOCH, BSTAR});
    case 9:
      return among({OBJECT_ID});
    case 11:
      return among({OBJECT_NAME, MEAN_MOTION, INCLINATION});
    case 12:
      return among({ECCENTRICITY, MEAN_ANOMALY, NORAD_CAT_ID, REV_AT_EPOCH});
    case 14:
      return among({RA_OF_ASC_NODE, EPHEMERIS_TYPE, ELEMENT_SET_NO});
    case 15:
      return among({MEAN_MOTION_DOT});
    case 16:
      return among({MEAN_MOTION_DDOT});
    case 17:
      return among({ARG_OF_PERICENTER});
    case 19:
      return among({CLASSIFICATION_TYPE});
    default:
      return -1;
  }
}
// Its name, as OMM spells it.
const char* OmmKeyName(int key);

// One OMM object as a reader found it: each value as its text, blanks at its ends removed
// (a number in any decimal spelling: ".1845686", "1.1382E-3", "15.5").
struct OmmFields {
  std::string value[kOmmKeys];
  bool given[kOmmKeys] = {};
  std::int64_t line = 0;  // where the object begins in its download, from 1

  void set(int key, std::string_view text);
  void clear();
};

// The bytes of one download, a piece at a time: a line with its line end, or a piece of a line
// longer than a piece. DOS text rules: every CR is dropped and a Ctrl-Z ends the download.
class Pieces {
 public:
  static constexpr std::size_t kPiece = std::size_t{64} * 1024;

  explicit Pieces(platform::dos_reader& in) : in_(in) {}
  // The next piece; empty at the end of the download or when it cannot be read.
  std::string_view next();
  // The file's line where the last piece began, from 1.
  std::int64_t line() const { return line_; }
  // The last piece stopped before its line end.
  bool cut() const { return in_.cut(); }
  bool failed() const { return in_.failed(); }
  // Gives these pieces again, in this order, before the download's next: what was read to
  // tell the form. Each holds the line it began on.
  struct Held {
    std::string text;
    std::int64_t line;
    bool full;  // the piece is a long line's first, cut where the buffer was full
    // Given this many times, on as many lines one after another: a run of blank lines is
    // held as one.
    std::int64_t times = 1;
  };
  void give_again(std::vector<Held> pieces);
  // The next call of next() gives the piece that the last gave again.
  void unread() { again_.push_back({std::string(last_), line_, full_}); }
  // The last piece is of a line longer than a piece, and not its end.
  bool full() const { return full_; }
  // The next line without its line end, for forms read a line at a time: of a line longer
  // than a piece, its first piece, and `long_line` says so. Empty at the end of the download,
  // which `at_end` tells from a blank line.
  std::string_view next_line() {
    // Most lines are looked at where they stand in the reader's block, their line ends left.
    if (std::string_view line; viewed(false, line)) return last_ = line;
    return next_piece_line();
  }
  bool long_line() const { return long_line_; }
  // Hands take(line, mark, at) each line that stands whole in the reader's block from here,
  // without its line end (LF, or CR LF), `mark` being the place of its first `mark` (its size
  // where it has none; '\n' for none) and `at` its line in the file; each line and its mark are
  // found in one pass, sixteen bytes at a time. Stops before a line that cannot be looked at so
  // (one that holds a CR, a Ctrl-Z, a tab or a NUL, that lies within sixteen bytes of the block's
  // end or is longer than kLongest, pieces to give again, the first line): next_line() gives that
  // one.
  template <typename Take>
  void lines_in_place(char mark, Take take);
  static constexpr std::size_t kLongest = kPiece - 2;  // the longest line looked at in place
  // The whole lines that stand in the reader's block from here, line ends and all, as one view
  // of it, as many as come to fewer than `most` bytes: the bytes next() would give in as many
  // pieces, for a reader that gathers many lines at once. Empty where none can be given so
  // (pieces to give again, the first line, a CR or a Ctrl-Z in the next line, a line longer
  // than kLongest): next() gives the next piece.
  std::string_view whole_lines(std::size_t most);
  bool at_end() const { return ended_; }

 private:
  std::string_view next_piece_line();  // next_line() of a line that is not looked at in place
  // The next line as it stands in the reader's block, without its line end, where it can be
  // (nothing to give again, not the first line, which may begin with a byte-order mark).
  bool viewed(bool lf_only, std::string_view& line) {
    if (!again_.empty() || line_ == 0 || !in_.view_line(kLongest, lf_only, line)) return false;
    line_ = in_.line();
    full_ = ended_ = long_line_ = false;
    return true;
  }

  platform::dos_reader& in_;
  char buf_[kPiece]{};
  std::size_t len_ = 0;
  std::int64_t line_ = 0;
  std::vector<Held> again_;  // pieces to give again, the next last
  std::string given_;        // the piece given again last
  std::string_view last_;    // the piece given last
  bool long_line_ = false;
  bool full_ = false;
  bool ended_ = false;  // the last piece was the end of the download
};

template <typename Take>
void Pieces::lines_in_place(char mark, Take take) {
  if (!again_.empty() || line_ == 0) return;
  const std::string_view block = in_.block();
  const std::int64_t first = in_.line_to_come();
  std::size_t from = 0;  // where the next line begins
  std::int64_t lines = 0;
  for (;;) {
    std::size_t i = from;
    std::size_t found = std::string_view::npos;
    std::size_t end = 0;  // the line end's length
    for (; block.size() - i >= platform::kStretch; i += platform::kStretch) {
      const platform::stretch v = platform::load_stretch(block.data() + i);
      if (mark != '\n' && found == std::string_view::npos) {
        const platform::lanes marks = v == static_cast<unsigned char>(mark);
        if (platform::any(marks)) found = i + platform::first_of(marks);
      }
      const platform::lanes low = platform::low_bytes(v);
      if (platform::any(low)) {
        i += platform::first_of(low);
        end = platform::line_end_at(block.data(), i, block.size());
        break;
      }
    }
    if (end == 0 || i - from > kLongest) break;
    const std::string_view line = block.substr(from, i - from);
    take(line, found < i ? found - from : line.size(), first + lines);
    ++lines;
    from = i + end;
  }
  if (lines == 0) return;
  in_.take_lines(from, lines);
  line_ = in_.line();
  last_ = {};
  full_ = ended_ = long_line_ = false;
}

// Where a reader hands what it finds, in the order of the download.
class Sink {
 public:
  virtual ~Sink() = default;
  // A set of 3LE text: its name line and its two element lines, without line ends or trailing
  // blanks; the name as downloaded otherwise (leading blanks, a "0 "), empty in a 2LE file.
  virtual void tle(std::string_view name, std::string_view line1, std::string_view line2,
                   std::int64_t line) = 0;
  // One OMM object.
  virtual void omm(const OmmFields& fields) = 0;
  // Whether an OMM object of this name and catalogue number (their text as downloaded) is
  // wanted whole. Where it is not, the sink has counted it, and the reader hands it no further;
  // where it is, the reader hands it to omm(). A reader that has all of an object at once may
  // ask; one that has not hands every object to omm().
  virtual bool wants(std::string_view /*name*/, std::string_view /*number*/) { return true; }
  // Whether the name alone tells what wants() says: no catalogue number can find an object.
  // A reader may then ask with the name alone, as soon as it has it. It is the same for the
  // whole download.
  virtual bool name_tells() const { return false; }
  // Something that is no set: a line that belongs to none, a row that cannot be read. `name`
  // is the object's name and `number` its catalogue number, as downloaded, where known.
  virtual void dropped(std::int64_t line, std::string_view name, std::string_view number,
                       std::string_view why) = 0;
  // The download cannot be read on from `line`: not well-formed, or a read error.
  virtual void broken(std::int64_t line, std::string_view why) = 0;
};

// The encoding of a download in UTF-16 (what PowerShell 5's '>' writes) or UTF-32, told by
// its byte-order mark, as a message names it; nullptr for any other. Looked at before its first
// piece is read.
const char* WideText(platform::dos_reader& in);

// The forms of element sets; then what a download script may save in a download's place: an
// HTML page, a provider's reply in words or in JSON, a compressed file.
enum class Form {
  tle,
  csv,
  json,
  tle_json,  // SatNOGS DB's rows of tle0, tle1 and tle2: 3LE sets in JSON
  xml,
  kvn,
  html,
  not_updated,    // CelesTrak's "GP data has not updated since ..."
  no_data,        // CelesTrak's "No GP data found"
  invalid_query,  // CelesTrak's "Invalid query: ..."
  json_error,     // Space-Track's {"error": "..."}, alone or in an array
  login_failed,   // Space-Track's {"Login": "Failed"}
  gzip,
  zip
};
const char* FormName(Form form);  // "3LE text", "OMM CSV", ...
// Whether a download of this form holds element sets for a reader to read.
bool HoldsSets(Form form);
// What a download that holds no sets is, for the summary to say after its name: the form, and
// the reply quoted from `first`, its first line that holds more than blanks, and the two after.
std::string NoSets(Form form, std::string_view first, std::string_view second = {},
                   std::string_view third = {});

// The form of a download, from its first three lines that hold more than blanks (fewer where
// it has fewer), without their line ends: by what only that form can be. A 3LE download is
// told by its element lines, whatever its first name; a CSV header by the OMM keys it names as
// columns, whatever the key it begins with.
Form FormOf(std::string_view first, std::string_view second = {}, std::string_view third = {});

// Each reads the whole download; `in` gives its first piece again (FormOf has seen it).
void ReadTle(Pieces& in, Sink& sink);
void ReadCsv(Pieces& in, Sink& sink);
void ReadJson(Pieces& in, Sink& sink);
void ReadXml(Pieces& in, Sink& sink);
// The same by expat alone, which ReadXml hands what it leaves (a document type declaration,
// another encoding than UTF-8): both take and refuse the same documents, in the same words.
void ReadXmlWithExpat(Pieces& in, Sink& sink);
void ReadKvn(Pieces& in, Sink& sink);

// The two element lines for an OMM object, in the standard columns with their check digits:
// each value rounded to its column, to nearest (an exact half to the even digit). Returns an
// empty text, or why the object has no such lines ("NORAD_CAT_ID 340000 is above 339999").
std::string OmmToLines(const OmmFields& fields, std::string& line1, std::string& line2);
// The catalogue number that a NORAD_CAT_ID's text gives the lines, however it is spelt
// ("25544", "25544.0", "2.5544E4", "+25544"); false where it is no whole number of at most
// nine digits, which the lines refuse.
bool OmmCatalogueNumber(std::string_view text, std::uint32_t& number);

}  // namespace download
