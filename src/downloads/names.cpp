#include "downloads/names.h"

#include <algorithm>

#include "downloads/download.h"

namespace download {

namespace {

// Hands `put` each character of `name` folded, until it says to stop.
template <typename Put>
void FoldEach(std::string_view name, Put put) {
  bool in_number = false;  // in a run of digits that has begun with something but zeros
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(c >= 'A' && c <= 'Z')) {
      in_number = false;
      continue;
    }
    if (digit && !in_number) {
      // A leading zero goes, unless it is the run's last digit: "007" is 7, "0" stays 0.
      const bool next_digit = i + 1 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9';
      if (c == '0' && next_digit) continue;
      in_number = true;
    }
    if (!digit) in_number = false;
    if (!put(c)) return;
  }
}

}  // namespace

void Fold(std::string_view name, std::string& out) {
  out.clear();
  FoldEach(name, [&out](char c) {
    out += c;
    return true;
  });
}

std::size_t FoldedStart(std::string_view name, char (&out)[2]) {
  std::size_t n = 0;
  FoldEach(name, [&](char c) {
    out[n++] = c;
    return n < 2;
  });
  return n;
}

std::string Folded(std::string_view name) {
  std::string out;
  Fold(name, out);
  return out;
}

bool HasParts(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '(' || c == '&'; });
}

std::string_view AsPart(std::string_view text) {
  text = trimmed(text);
  return text.find('*') == std::string_view::npos ? text : std::string_view();
}

void PartsOf(std::string_view name, std::vector<std::string_view>& parts) {
  parts.clear();
  auto add = [&](std::string_view part) {
    part = AsPart(part);
    if (part.empty()) return;
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
  };
  add(name);
  if (!HasParts(name)) return;
  if (std::size_t open = name.find(" ("); open != std::string_view::npos) {
    add(name.substr(0, open));
  }
  for (std::size_t from = name.find('('); from != std::string_view::npos;
       from = name.find('(', from + 1)) {
    std::size_t close = name.find(')', from + 1);
    if (close == std::string_view::npos) break;
    add(name.substr(from + 1, close - from - 1));
  }
  for (std::size_t from = 0;;) {
    std::size_t amp = name.find(" & ", from);
    if (amp == std::string_view::npos) {
      if (from > 0) add(name.substr(from));
      break;
    }
    add(name.substr(from, amp - from));
    from = amp + 3;
  }
}

}  // namespace download
