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

// Whether `c` is an ASCII letter or digit, a byte that folds to something; whether a stretch
// holds one.
[[gnu::always_inline]] inline bool Folds(char c) {
  const auto u = static_cast<unsigned char>(c);
  return static_cast<unsigned char>((u | 0x20U) - 'a') < 26U ||
         static_cast<unsigned char>(u - '0') < 10U;
}
[[gnu::always_inline]] inline bool AnyFolded(const platform::stretch& v) {
  const platform::stretch letter =
      (v | static_cast<unsigned char>(0x20)) - static_cast<unsigned char>('a');
  const platform::stretch digit = v - static_cast<unsigned char>('0');
  return platform::any((letter < static_cast<unsigned char>(26)) |
                       (digit < static_cast<unsigned char>(10)));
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
      // The bytes after it that fold to nothing too, sixteen at a time: a name may hold long
      // runs of them, and a byte at a time would cost each several steps. The next byte alone
      // tells most often that no such run follows.
      if (name.size() - i > platform::kStretch && !Folds(name[i + 1])) {
        while (name.size() - i > platform::kStretch &&
               !AnyFolded(platform::load_stretch(name.data() + i + 1))) {
          i += platform::kStretch;
        }
      }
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

// The first `c` of a text at or after a place, for places that only grow: each byte of the
// text is looked at once however many places are asked.
class NextOf {
 public:
  NextOf(std::string_view text, char c) : text_(text), c_(c) {}
  std::size_t from(std::size_t i) {
    if (!looked_ || at_ < i) at_ = text_.find(c_, i);
    looked_ = true;
    return at_;
  }

 private:
  std::string_view text_;
  char c_;
  std::size_t at_ = 0;
  bool looked_ = false;
};

// Hands put(from, to) each part of `name`, as [from, to) of it, in PartsOf's order, one that
// comes again given again. put returns where, after the "(" of a part in parentheses, the next
// part may begin that finds more than that one: the "(" before that place are passed over.
// Each character is looked at a few times, however the name's parentheses stand.
template <typename Put>
void EachPart(std::string_view name, Put put) {
  // A name whose whole is a part holds no "*": nor does any of its parts.
  const std::string_view whole = AsPart(name);
  const bool starred = whole.empty();
  const auto give = [&](std::string_view text) {
    const std::string_view part = starred ? AsPart(text) : trimmed(text);
    if (part.empty()) return;
    const auto from = static_cast<std::size_t>(part.data() - name.data());
    put(from, from + part.size());
  };
  give(whole);
  if (!HasParts(name)) return;
  if (std::size_t open = name.find(" ("); open != std::string_view::npos) {
    give(name.substr(0, open));
  }
  // Each "(" before one ")" ends there: the ")" and the blanks before it are looked for once.
  const auto blank = [name](std::size_t i) { return name[i] == ' ' || name[i] == '\t'; };
  NextOf star(name, '*');
  std::size_t close = 0;
  std::size_t end = 0;  // `close` with the blanks before it gone
  for (std::size_t from = name.find('('); from != std::string_view::npos;) {
    if (close <= from) {
      close = name.find(')', from + 1);
      if (close == std::string_view::npos) break;
      for (end = close; end > from + 1 && blank(end - 1);) --end;
    }
    std::size_t part = from + 1;
    const std::size_t to = std::max(end, part);
    while (part < to && blank(part)) ++part;
    std::size_t next = from + 1;
    if (part < to) {
      // A "*" cuts this part short, and those of the "(" before it that end at this ")".
      if (const std::size_t cut = starred ? star.from(part) : to; cut < to) {
        next = cut;
      } else {
        next = std::max(next, put(part, to));
      }
    }
    from = name.find('(', next);
  }
  if (!HoldsAny<'&'>(name)) return;  // a name's parentheses, most often, and no " & "
  for (std::size_t from = 0;;) {
    std::size_t amp = name.find(" & ", from);
    if (amp == std::string_view::npos) {
      if (from > 0) give(name.substr(from));
      break;
    }
    give(name.substr(from, amp - from));
    from = amp + 3;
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
  EachPart(name, [&](std::size_t from, std::size_t to) {
    const std::string_view part(name.data() + from, to - from);
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    return std::size_t{0};
  });
}

// A part begins after what is neither a letter nor a digit (or at the name's start) and ends
// before one (or at the name's end), so that the characters of the name's fold that stand in
// it are its own fold: no run of digits goes on across its ends.
const std::vector<FoldedPart>& FoldedParts::of(std::string_view name) {
  // The fold has at most as many characters as the name: each is written where it goes, in
  // room that grows as longer names come and is never cleared first.
  if (room_ < name.size()) {
    room_ = std::max(name.size(), 2 * room_);
    folded_ = std::make_unique_for_overwrite<char[]>(room_);
    at_ = std::make_unique_for_overwrite<std::uint32_t[]>(room_);
  }
  char* const folded = folded_.get();
  std::uint32_t* const at = at_.get();
  std::size_t size = 0;
  FoldEach(name, [&](char c, std::size_t i) {
    folded[size] = c;
    at[size++] = static_cast<std::uint32_t>(i);
    return true;
  });
  parts_.clear();
  // The first character of the fold at or after a part's start: each kind of part comes in the
  // order of its starts, and the next kind begins from the name's start again. It is looked for
  // from the last one in steps that double, so that many short moves and a few long ones each
  // cost about the logarithm of their length.
  std::size_t first = 0;
  std::size_t last_from = 0;
  EachPart(name, [&](std::size_t from, std::size_t to) {
    if (from < last_from) first = 0;
    last_from = from;
    if (first < size && at[first] < from) {
      std::size_t below = first;  // at[below] < from
      std::size_t step = 1;
      while (below + step < size && at[below + step] < from) {
        below += step;
        step *= 2;
      }
      first = static_cast<std::size_t>(
          std::lower_bound(at + below + 1, at + std::min(below + step, size), from) - at);
    }
    // As many as a FoldedStart holds, where the last of them is in the part.
    constexpr std::size_t kMost = sizeof(FoldedStart::text);
    std::size_t end = first + kMost;
    if (end > size || at[end - 1] >= to) {
      for (end = first; end < size && at[end] < to;) ++end;
    }
    const std::string_view start(folded + first, end - first);
    if (parts_.empty() || parts_.back().start != start) {
      parts_.push_back({std::string_view(name.data() + from, to - from), start});
    }
    // A "(" before the part's first character of the fold begins a part that folds as this one.
    return first < size && at[first] < to ? std::size_t{at[first]} : to;
  });
  return parts_;
}

}  // namespace download
