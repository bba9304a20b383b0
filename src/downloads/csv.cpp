// OMM as CSV: a header line naming the columns, in any order, then one object a row. Fields
// are quoted as RFC 4180 has it: in double quotes, which a field doubles inside, and which may
// hold commas and line ends.
#include <algorithm>
#include <string>
#include <vector>

#include "downloads/download.h"

namespace download {
namespace {

// A row's fields, gathered over as many lines as its quotes span.
class Row {
 public:
  // Adds a line of the row; false while a quoted field is still open at its end.
  bool add(std::string_view line) {
    for (char c : line) {
      if (quoted_) {
        if (quote_pending_ && c != '"') {
          quoted_ = quote_pending_ = false;  // that quote closed the field
        } else if (quote_pending_) {
          quote_pending_ = false;  // a doubled quote stands for one
          field_ += '"';
          continue;
        } else if (c == '"') {
          quote_pending_ = true;
          continue;
        } else {
          field_ += c;
          continue;
        }
      }
      if (c == ',') {
        end_field();
      } else if (c == '"' && field_.find_first_not_of(" \t") == std::string::npos) {
        quoted_ = true;
        field_.clear();
      } else {
        field_ += c;
      }
    }
    if (quoted_ && quote_pending_) quoted_ = quote_pending_ = false;
    if (quoted_) {
      field_ += '\n';
      return false;
    }
    end_field();
    return true;
  }
  const std::vector<std::string>& fields() const { return fields_; }
  std::size_t size() const { return size_ + field_.size(); }
  void clear() {
    count_ = size_ = 0;
    field_.clear();
    quoted_ = quote_pending_ = false;
  }
  std::size_t count() const { return count_; }

 private:
  void end_field() {
    if (count_ == fields_.size()) fields_.emplace_back();
    fields_[count_].swap(field_);
    size_ += fields_[count_].size();
    ++count_;
    field_.clear();
  }

  std::vector<std::string> fields_;  // kept from row to row, so that a row allocates nothing
  std::string field_;
  std::size_t count_ = 0;
  std::size_t size_ = 0;
  bool quoted_ = false;
  bool quote_pending_ = false;
};

// A row longer than this is no OMM object; it is passed over rather than held.
constexpr std::size_t kMaxRow = std::size_t{64} * 1024;

}  // namespace

void ReadCsv(Pieces& in, Sink& sink) {
  Row row;
  std::vector<int> keys;                  // each column's key, -1 for one not used
  std::vector<std::string_view> columns;  // of a row without quotes, where they stand
  bool header = true;
  OmmFields fields;
  std::int64_t row_at = 0;
  bool open = false;  // a quoted field goes on into the next line
  bool cut = false;   // a row of other columns than the header: the download is read no further
  const auto other_columns = [&](std::size_t count) {
    sink.broken(row_at, "the row has " + std::to_string(count) + " columns, and the header " +
                            std::to_string(keys.size()) + ": a row cut short or malformed");
    cut = true;
  };
  // One line, its first '"' at `quote` (its size where it has none), being line `at` of the
  // file; `long_line`: the first piece of a line longer than a piece.
  auto take = [&](std::string_view line, std::size_t quote, std::int64_t at, bool long_line)
      __attribute__((always_inline)) {
    if (cut) return;
    if (!open) {
      if (line.find_first_not_of(" \t") == std::string_view::npos) return;
      row.clear();
      row_at = at;
    }
    if (!open && !header && !long_line && quote == line.size()) {
      // A row without quotes, as the catalogues write them: its fields are what the commas
      // part, looked at where they stand.
      columns.clear();
      std::string_view name;  // as set() would leave them: a key's last value that is not empty
      std::string_view number;
      bool more = true;  // the line goes on after the last column looked at
      for (std::size_t from = 0; more && columns.size() < keys.size();) {
        const std::size_t to = from + platform::find_in(line.substr(from), ',');
        const std::string_view column = line.substr(from, to - from);
        const int key = keys[columns.size()];
        if (key == OBJECT_NAME && !column.empty()) name = column;
        if (key == NORAD_CAT_ID && !column.empty()) number = column;
        columns.push_back(column);
        more = to < line.size();
        from = to + 1;
      }
      if (more || columns.size() < keys.size()) {
        other_columns(1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')));
        return;
      }
      // Most objects are no configured satellite's: their name and number tell so.
      if (!sink.wants(name, number)) return;
      fields.clear();
      fields.line = row_at;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (keys[c] >= 0 && !columns[c].empty()) fields.set(keys[c], columns[c]);
      }
      sink.omm(fields);
      return;
    }
    if (long_line || row.size() > kMaxRow) {
      sink.dropped(row_at, {}, {}, "the row is longer than 64 KiB");
      row.clear();
      open = false;
      return;
    }
    open = !row.add(line);
    if (open) return;
    if (header) {
      for (std::size_t i = 0; i < row.count(); ++i) {
        keys.push_back(OmmKeyOf(trimmed(row.fields()[i])));
      }
      header = false;
      return;
    }
    if (row.count() != keys.size()) {
      other_columns(row.count());
      return;
    }
    fields.clear();
    fields.line = row_at;
    for (std::size_t i = 0; i < row.count() && i < keys.size(); ++i) {
      if (keys[i] >= 0 && !row.fields()[i].empty()) fields.set(keys[i], row.fields()[i]);
    }
    sink.omm(fields);
  };
  for (;;) {
    in.lines_in_place('"', [&](std::string_view line, std::size_t quote, std::int64_t at) {
      take(line, quote, at, false);
    });
    const std::string_view line = in.next_line();
    if (line.empty() && in.at_end()) break;
    take(line, platform::find_in(line, '"'), in.line(), in.long_line());
    if (cut) return;
  }
  if (open) sink.broken(row_at, "a quoted field is not closed before the end of the file");
  if (in.failed()) sink.broken(in.line(), "a read error");
}

}  // namespace download
