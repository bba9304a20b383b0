// The bytes of a download, a piece at a time, and the one place that tells its form.
#include "downloads/download.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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
    case Form::xml:
      return "OMM XML";
    case Form::kvn:
      return "OMM KVN";
    case Form::html:
      return "an HTML page";
  }
  return "";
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

// KVN: "KEY = value" lines, the first of them the version, or a comment.
bool IsKvn(std::string_view text) {
  if (text.starts_with("COMMENT")) return text.size() == 7 || text[7] == ' ' || text[7] == '\t';
  if (!text.starts_with("CCSDS_OMM_VERS")) return false;
  return trimmed(text.substr(14)).starts_with("=");
}

}  // namespace

// By the content alone, never by the file's name: a download script saves whatever came.
Form FormOf(std::string_view first, std::string_view second, std::string_view third) {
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
  if ((text[0] == '[' || text[0] == '{') && IsJson(text)) return Form::json;
  // Space-Track's CSV begins with the columns CCSDS_OMM_VERS and COMMENT: a header first.
  if (IsCsvHeader(text)) return Form::csv;
  if (IsKvn(text)) return Form::kvn;
  return Form::tle;
}

}  // namespace download
