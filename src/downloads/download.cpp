// The bytes of a download, a piece at a time, and the one place that tells its form.
#include "downloads/download.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "downloads/shown.h"

namespace download {

void Pieces::give_again(std::vector<Held> pieces) {
  again_.assign(std::make_move_iterator(pieces.rbegin()), std::make_move_iterator(pieces.rend()));
}

std::string RunsOver(int key, std::size_t most) {
  return std::string(OmmKeyName(key)) + " runs over " + std::to_string(most) + " characters";
}

std::string_view Pieces::next() {
  if (!again_.empty()) {
    Held& held = again_.back();
    line_ = held.line;
    full_ = held.full;
    if (held.times > 1) {
      given_ = held.text;
      --held.times;
      ++held.line;
    } else {
      given_ = std::move(held.text);
      again_.pop_back();
    }
    ended_ = given_.empty();
    return last_ = given_;
  }
  // Most lines are looked at where they stand in the reader's block, LF and all.
  if (std::string_view line; viewed(true, line)) {
    return last_ = std::string_view(line.data(), line.size() + 1);
  }
  const bool first = line_ == 0;
  len_ = in_.read_line(buf_, sizeof buf_);
  line_ = in_.line();
  full_ = len_ == kPiece - 1 && buf_[len_ - 1] != '\n';
  // A byte-order mark is no part of the text: editors on Windows put one before the first line.
  if (first && len_ >= 3 && std::memcmp(buf_, "\xEF\xBB\xBF", 3) == 0) {
    std::memmove(buf_, buf_ + 3, len_ - 3);
    len_ -= 3;
    if (len_ == 0) return next();
  }
  ended_ = len_ == 0;
  return last_ = std::string_view(buf_, len_);
}

std::string_view Pieces::whole_lines(std::size_t most) {
  if (!again_.empty() || line_ == 0 || most < 2) return {};
  const std::string_view block = in_.block();
  const char* p = block.data();
  // Up to the first CR or Ctrl-Z, which next() does not give as they stand: the last LF before
  // it ends the lines given, and each LF found counts one.
  const std::size_t n = std::min(block.size(), most - 1);
  std::size_t i = 0;
  std::size_t end = 0;  // after the last LF
  std::int64_t lines = 0;
  for (; n - i >= platform::kStretch; i += platform::kStretch) {
    const platform::stretch v = platform::load_stretch(p + i);
    const platform::lanes stop =
        (v == static_cast<unsigned char>('\r')) | (v == static_cast<unsigned char>('\x1A'));
    if (platform::any(stop)) break;
    const platform::lanes ends = v == static_cast<unsigned char>('\n');
    if (platform::any(ends)) {
      lines += static_cast<std::int64_t>(platform::count_of(ends));
      end = i + platform::last_of(ends) + 1;
    }
  }
  for (; i < n && p[i] != '\r' && p[i] != '\x1A'; ++i) {
    if (p[i] == '\n') {
      ++lines;
      end = i + 1;
    }
  }
  // A block holds no more than kLongest + 2 bytes, so a line longer than kLongest is the only
  // one it holds: next() gives it in pieces.
  static_assert(platform::kTextBlock <= kLongest + 2);
  if (lines == 0 || (lines == 1 && end - 1 > kLongest)) return {};
  in_.take_lines(end, lines);
  line_ = in_.line();
  last_ = {};
  full_ = ended_ = long_line_ = false;
  return block.substr(0, end);
}

std::string_view Pieces::next_piece_line() {
  std::string_view piece = next();
  std::int64_t at = line_;
  long_line_ = false;
  if (!piece.empty() && piece.back() == '\n') {
    piece.remove_suffix(1);
    return piece;
  }
  // The rest of a long line is passed over; its first piece stands for it.
  if (full_) {
    std::string first(piece);
    for (std::string_view rest = next(); !rest.empty(); rest = next()) {
      if (rest.back() == '\n') break;
    }
    long_line_ = true;
    full_ = false;
    line_ = at;
    len_ = first.size();
    std::memcpy(buf_, first.data(), len_);
    return last_ = std::string_view(buf_, len_);
  }
  return piece;
}

const char* WideText(platform::dos_reader& in) {
  const platform::byte_order_mark mark = in.mark();
  if (mark == platform::byte_order_mark::none || mark == platform::byte_order_mark::utf8) {
    return nullptr;
  }
  return platform::mark_name(mark);
}

const char* FormName(Form form) {
  switch (form) {
    case Form::tle:
      return "3LE text";
    case Form::csv:
      return "OMM CSV";
    case Form::json:
      return "OMM JSON";
    case Form::tle_json:
      return "TLE JSON";
    case Form::xml:
      return "OMM XML";
    case Form::kvn:
      return "OMM KVN";
    case Form::html:
      return "an HTML page";
    case Form::not_updated:
    case Form::no_data:
    case Form::invalid_query:
    case Form::json_error:
    case Form::login_failed:
      return "a reply";
    case Form::gzip:
      return "gzip-compressed";
    case Form::zip:
      return "a ZIP archive";
  }
  return "";
}

bool HoldsSets(Form form) {
  return form == Form::tle || form == Form::csv || form == Form::json || form == Form::tle_json ||
         form == Form::xml || form == Form::kvn;
}

namespace {

// Whether `text` begins with `word`, which is in small letters, whatever the case of text's.
bool StartsWithIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// A line 1 or 2 of an element set, as a 3LE download holds it: its digit, a blank, a catalogue
// number (digits, Alpha-5 or blanks), and as many columns as the standard layout has (trailing
// blanks may have been cut).
bool IsElementLine(std::string_view line, char digit) {
  if (line.size() < 64 || line[0] != digit || line[1] != ' ') return false;
  for (std::size_t i = 2; i < 7; ++i) {
    const char c = line[i];
    if (!(c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return line.find_first_of("\t{}<>\"[]=,") == std::string_view::npos;
}

// A CSV header: a line of comma-separated column names, each a word of capitals, digits and
// underscores, quoted or not, one of them an OMM key that names the object.
bool IsCsvHeader(std::string_view line) {
  if (line.find(',') == std::string_view::npos) return false;
  bool names = false;
  for (std::size_t from = 0; from <= line.size();) {
    std::size_t end = std::min(line.find(',', from), line.size());
    std::string_view field = trimmed(line.substr(from, end - from));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
      field = field.substr(1, field.size() - 2);
    }
    if (field.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
        std::string_view::npos) {
      return false;
    }
    names = names || field == "OBJECT_NAME" || field == "NORAD_CAT_ID";
    from = end + 1;
  }
  return names;
}

// JSON: "[" before an object, an array's end or nothing more on the line; "{" before a key, the
// object's end or nothing more on the line.
bool IsJson(std::string_view text) {
  std::string_view rest = trimmed(text.substr(1));
  if (rest.empty()) return true;
  return text[0] == '[' ? rest[0] == '{' || rest[0] == ']' || rest[0] == '['
                        : rest[0] == '"' || rest[0] == '}';
}

// The first key of a JSON download's first object, from the text of its first lines; empty
// where there is none.
std::string_view FirstKey(std::string_view text) {
  std::size_t at = text.find_first_not_of("[ \t");
  if (at == std::string_view::npos || text[at] != '{') return {};
  at = text.find_first_not_of(" \t", at + 1);
  if (at == std::string_view::npos || text[at] != '"') return {};
  const std::size_t end = text.find('"', at + 1);
  return end == std::string_view::npos ? std::string_view() : text.substr(at + 1, end - at - 1);
}

// A reply in JSON: the provider's error, or its failed login; SatNOGS DB's 3LE sets, told by
// the keys of their first object (which OMM has none of).
Form JsonForm(std::string_view first, std::string_view second, std::string_view third) {
  const std::string text = std::string(first) + std::string(second) + std::string(third);
  const std::string_view key = FirstKey(text);
  if (key == "error") return Form::json_error;
  if (key == "Login") return Form::login_failed;
  const std::string_view object = std::string_view(text).substr(0, text.find('}'));
  if (key == "tle0" || key == "tle1" || object.find("\"tle1\"") != std::string_view::npos) {
    return Form::tle_json;
  }
  return Form::json;
}

// KVN: "KEY = value" lines, the first of them the version, or a comment.
bool IsKvn(std::string_view text) {
  if (text.starts_with("COMMENT")) return text.size() == 7 || text[7] == ' ' || text[7] == '\t';
  if (!text.starts_with("CCSDS_OMM_VERS")) return false;
  return trimmed(text.substr(14)).starts_with("=");
}

}  // namespace

// By the content alone, never by the file's name: a download script saves whatever came.
Form FormOf(std::string_view first, std::string_view second, std::string_view third) {
  // Compressed: gzip's first two bytes, or a ZIP archive's first record (that of an empty one).
  if (first.starts_with("\x1F\x8B")) return Form::gzip;
  if (first.starts_with("PK\x03\x04") || first.starts_with("PK\x05\x06")) return Form::zip;
  std::string_view text = trimmed(first.substr(0, first.find('\n')));
  second = trimmed(second.substr(0, second.find('\n')));
  third = trimmed(third.substr(0, third.find('\n')));
  if (text.empty()) return Form::tle;
  // A name line and its element lines, or a 2LE set: whatever the name begins with.
  if ((IsElementLine(second, '1') && IsElementLine(third, '2')) ||
      (IsElementLine(text, '1') && IsElementLine(second, '2'))) {
    return Form::tle;
  }
  if (text[0] == '<') {
    // A gateway's error page: HTML, which is no XML a reader should be asked to take.
    std::string_view tag = text.substr(1);
    if (StartsWithIgnoringCase(tag, "!doctype html") || StartsWithIgnoringCase(tag, "html")) {
      return Form::html;
    }
    return Form::xml;
  }
  if ((text[0] == '[' || text[0] == '{') && IsJson(text)) return JsonForm(text, second, third);
  // CelesTrak's replies in words, where a download was asked for.
  if (text.starts_with("GP data has not updated")) return Form::not_updated;
  if (text.starts_with("No GP data found")) return Form::no_data;
  if (text.starts_with("Invalid query")) return Form::invalid_query;
  // Space-Track's CSV begins with the columns CCSDS_OMM_VERS and COMMENT: a header first.
  if (IsCsvHeader(text)) return Form::csv;
  if (IsKvn(text)) return Form::kvn;
  return Form::tle;
}

}  // namespace download

namespace download {
namespace {

constexpr std::size_t kQuoted = 160;  // of a reply, the most shown

// The text between `before` and `after` in `text`, or empty.
std::string_view Between(std::string_view text, std::string_view before, std::string_view after) {
  const std::size_t from = text.find(before);
  if (from == std::string_view::npos) return {};
  text = text.substr(from + before.size());
  const std::size_t to = text.find(after);
  return to == std::string_view::npos ? std::string_view() : text.substr(0, to);
}

// A reply's text quoted, its first kQuoted bytes at most.
std::string Reply(std::string_view text) {
  return text.size() > kQuoted ? Shown(text.substr(0, kQuoted)) + "..." : Shown(text);
}

// The string of Space-Track's "error" key, its escapes of '"', '\\' and '/' undone; the whole
// reply where it is no plain string.
std::string ErrorText(std::string_view text) {
  std::size_t at = text.find("\"error\"");
  at = text.find_first_not_of(" \t", at + 7);
  if (at == std::string_view::npos || text[at] != ':') return Reply(text);
  at = text.find_first_not_of(" \t", at + 1);
  if (at == std::string_view::npos || text[at] != '"') return Reply(text);
  std::string error;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\' && at + 1 < text.size()) ++at;
    error += text[at];
  }
  return at < text.size() ? Reply(error) : Reply(text);
}

}  // namespace

std::string NoSets(Form form, std::string_view first, std::string_view second,
                   std::string_view third) {
  const std::string_view text = trimmed(first.substr(0, first.find('\n')));
  const std::string reply = "a reply, not element sets: ";
  switch (form) {
    case Form::not_updated: {
      const std::string_view what = Between(text, "download of ", " at ");
      const std::string_view when = Between(text, " at ", " UTC");
      return reply + "the provider's data has not changed since this station's last good " +
             "download" + (what.empty() ? "" : " of " + Safe(what)) +
             (when.empty() ? "" : ", at " + Safe(when) + " UTC") +
             ": that download is the one to use";
    }
    case Form::no_data:
      return reply + Reply(text) +
             ": the request found no object; a TLE request leaves out objects 100000 and up, "
             "which come only as OMM: fetch CSV";
    case Form::invalid_query:
      return reply + "the provider refused the request: " + Reply(text);
    case Form::json_error:
      return reply + "the provider refused the request: " +
             ErrorText(std::string(text) +
                       std::string(trimmed(second.substr(0, second.find('\n')))) +
                       std::string(trimmed(third.substr(0, third.find('\n')))));
    case Form::login_failed:
      return reply + "the login failed: " + Reply(text) +
             ": mend the account's name or password in the download script";
    case Form::gzip:
      return "gzip-compressed, not a download of element sets: uncompress it first (gunzip), or "
             "have curl uncompress what it downloads (curl --compressed)";
    case Form::zip:
      return "a ZIP archive, not a download of element sets: take the download out of it first "
             "(unzip)";
    case Form::html:
    default:
      return "an HTML page, not a download of element sets";
  }
}

}  // namespace download
