#include "downloads/names.h"

#include <algorithm>

#include "downloads/download.h"
#include "platform/lanes.h"

namespace download {

namespace {

// Whether `text` holds any of the bytes `C`: a stretch at a time, the last few bytes copied
// into a stretch of NULs, so that no byte outside `text` is read and a short name is one step.
template <char... C>
bool HoldsAny(std::string_view text) {
  const auto of = [](const platform::stretch& v) {
    return platform::any(((v == static_cast<unsigned char>(C)) | ...));
  };
  std::size_t i = 0;
  for (; text.size() - i >= platform::kStretch; i += platform::kStretch) {
    if (of(platform::load_stretch(text.data() + i))) return true;
  }
  if (i == text.size()) return false;
  char rest[platform::kStretch] = {};
  platform::copy_few(rest, text.data() + i, text.size() - i);
  return of(platform::load_stretch(rest));
}

// Hands `put` each character of `name` folded, with where it stands, until it says to stop.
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
    if (!put(c, i)) return;
  }
}

}  // namespace

void Fold(std::string_view name, std::string& out) {
  out.clear();
  FoldEach(name, [&out](char c, std::size_t /*at*/) {
    out += c;
    return true;
  });
}

void FoldStart(std::string_view name, FoldedStart& start, std::size_t most) {
  start.size = 0;
  most = std::min(most, sizeof start.text);
  FoldEach(name, [&](char c, std::size_t /*at*/) {
    start.text[start.size++] = c;
    return start.size < most;
  });
}

// A part begins after what is neither a letter nor a digit (or at the name's start) and ends
// before one (or at the name's end), so that the characters of the name's fold that stand in
// it are its own fold: no run of digits goes on across its ends.
const std::vector<FoldedPart>& FoldedParts::of(std::string_view name) {
  name_ = name;
  folded_.clear();
  stars_.clear();
  parts_.clear();
  FoldEach(name, [this](char /*c*/, std::size_t at) {
    folded_.push_back(static_cast<std::uint32_t>(at));
    return true;
  });
  for (std::size_t i = name.find('*'); i != std::string_view::npos; i = name.find('*', i + 1)) {
    stars_.push_back(static_cast<std::uint32_t>(i));
  }
  add(0, name.size());
  if (!HasParts(name)) return parts_;
  if (std::size_t open = name.find(" ("); open != std::string_view::npos) add(0, open);
  std::size_t close = 0;
  std::size_t end = 0;  // `close` with the blanks before it gone
  for (std::size_t from = name.find('('); from != std::string_view::npos;
       from = name.find('(', from + 1)) {
    // Each "(" before one ")" ends there: the ")" and the blanks before it are looked for once.
    if (close <= from) {
      close = name.find(')', from + 1);
      if (close == std::string_view::npos) break;
      for (end = close; end > from + 1 && (name[end - 1] == ' ' || name[end - 1] == '\t');) --end;
    }
    add(from + 1, std::max(end, from + 1));
  }
  for (std::size_t from = 0;;) {
    std::size_t amp = name.find(" & ", from);
    if (amp == std::string_view::npos) {
      if (from > 0) add(from, name.size());
      break;
    }
    add(from, amp);
    from = amp + 3;
  }
  return parts_;
}

void FoldedParts::add(std::size_t from, std::size_t to) {
  const auto blank = [this](std::size_t i) { return name_[i] == ' ' || name_[i] == '\t'; };
  while (from < to && blank(from)) ++from;
  while (to > from && blank(to - 1)) --to;
  if (from == to) return;
  auto star = std::lower_bound(stars_.begin(), stars_.end(), from);
  if (star != stars_.end() && *star < to) return;  // cut short: no part
  FoldedPart& p = parts_.emplace_back();
  p.part = name_.substr(from, to - from);
  for (auto c = std::lower_bound(folded_.begin(), folded_.end(), from);
       c != folded_.end() && *c < to && p.start.size < sizeof p.start.text; ++c) {
    const char x = name_[*c];
    p.start.text[p.start.size++] = x >= 'a' && x <= 'z' ? static_cast<char>(x - 'a' + 'A') : x;
  }
}

std::string Folded(std::string_view name) {
  std::string out;
  Fold(name, out);
  return out;
}

bool HasParts(std::string_view name) { return HoldsAny<'(', '&'>(name); }

std::string_view AsPart(std::string_view text) {
  text = trimmed(text);
  return HoldsAny<'*'>(text) ? std::string_view() : text;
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
  if (!HoldsAny<'&'>(name)) return;  // a name's parentheses, most often, and no " & "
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
