// The bytes of a download, a piece at a time, and the one place that tells its form.
#include "downloads/download.h"

#include <cstring>

namespace download {

std::string_view Trimmed(std::string_view s) {
  std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

std::string_view Pieces::next() {
  if (again_) {
    again_ = false;
    return {buf_, len_};
  }
  bool first = line_ == 0;
  len_ = in_.read_line(buf_, sizeof buf_);
  line_ = in_.line();
  // A byte-order mark is no part of the text: editors on Windows put one before the first line.
  if (first && len_ >= 3 && std::memcmp(buf_, "\xEF\xBB\xBF", 3) == 0) {
    std::memmove(buf_, buf_ + 3, len_ - 3);
    len_ -= 3;
    if (len_ == 0) return next();
  }
  return {buf_, len_};
}

std::string_view Pieces::next_line() {
  std::string_view piece = next();
  int at = line_;
  long_line_ = false;
  if (!piece.empty() && piece.back() == '\n') {
    piece.remove_suffix(1);
    return piece;
  }
  // The rest of a long line is passed over; its first piece stands for it.
  if (piece.size() == kPiece - 1) {
    std::string first(piece);
    for (std::string_view rest = next(); !rest.empty(); rest = next()) {
      if (rest.back() == '\n') break;
    }
    long_line_ = true;
    line_ = at;
    len_ = first.size();
    std::memcpy(buf_, first.data(), len_);
    return {buf_, len_};
  }
  return piece;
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

bool StartsWithFolded(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

// By the content alone, never by the file's name: a download script saves whatever came.
Form FormOf(std::string_view first) {
  std::size_t at = first.find_first_not_of(" \t\n");
  if (at == std::string_view::npos) return Form::tle;
  std::string_view text = first.substr(at);
  if (text[0] == '[' || text[0] == '{') return Form::json;
  if (text[0] == '<') {
    // A gateway's error page: HTML, which is no XML a reader should be asked to take.
    std::string_view tag = text.substr(1);
    if (StartsWithFolded(tag, "!doctype html") || StartsWithFolded(tag, "html")) {
      return Form::html;
    }
    return Form::xml;
  }
  if (text.substr(0, 14) == "CCSDS_OMM_VERS" || text.substr(0, 7) == "COMMENT") return Form::kvn;
  // A CSV header names its columns; a 3LE name line may hold a comma, but never these names.
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.find(',') != std::string_view::npos &&
      (line.find("NORAD_CAT_ID") != std::string_view::npos ||
       line.find("OBJECT_NAME") != std::string_view::npos)) {
    return Form::csv;
  }
  return Form::tle;
}

}  // namespace download
