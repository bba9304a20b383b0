// The one converter from an OMM object's values to the two element lines. Every value is rounded
// to its column from its decimal text, never through a binary double, so that an object made from
// a set gives back that set's own digits however its numbers were spelt.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "downloads/download.h"
#include "station/catalogue.h"
#include "station/element_lines.h"

namespace download {

namespace {

// 10^n for the widths of the columns, n from 0 to 18.
constexpr std::uint64_t Pow10(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// An exponent or a count of digits beyond this changes nothing in any column, so the arithmetic
// on a number's point saturates here instead of overflowing on "1e999999999999999999".
constexpr std::int64_t kSaturate = 1'000'000'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number's text taken apart: its value is 0.DIGITS times 10^point, DIGITS being `head` and
// then `tail` with no leading zero, so no digits at all is zero. A zero keeps its sign.
struct Decimal {
  bool negative = false;
  std::string_view head;
  std::string_view tail;
  std::int64_t point = 0;

  bool zero() const { return head.empty() && tail.empty(); }
  std::int64_t size() const { return static_cast<std::int64_t>(head.size() + tail.size()); }
  // The digit at `i` of DIGITS; the implied zeros on either side where `i` is outside.
  int digit(std::int64_t i) const {
    if (i < 0 || i >= size()) return 0;
    auto at = static_cast<std::size_t>(i);
    char c = at < head.size() ? head[at] : tail[at - head.size()];
    return c - '0';
  }
  bool nonzero_from(std::int64_t i) const {
    for (i = std::max<std::int64_t>(i, 0); i < size(); ++i) {
      if (digit(i) != 0) return true;
    }
    return false;
  }
  bool below_zero() const { return negative && !zero(); }
};

std::int64_t Clamped(std::size_t n) {
  return static_cast<std::int64_t>(std::min<std::size_t>(n, kSaturate));
}

// A plain decimal number: a sign, digits with at most one point among them (at least one digit),
// and an exponent after 'e' or 'E'. Whatever else from_chars or strtod would take is no number
// in an OMM value: "nan", "inf", hexadecimal, blanks.
bool ParseDecimal(std::string_view s, Decimal& d) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  d = Decimal{};
  if (i < n && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  std::size_t begin = i;
  while (i < n && IsDigit(s[i])) ++i;
  std::string_view head = s.substr(begin, i - begin);
  std::string_view tail;
  if (i < n && s[i] == '.') {
    begin = ++i;
    while (i < n && IsDigit(s[i])) ++i;
    tail = s.substr(begin, i - begin);
  }
  if (head.empty() && tail.empty()) return false;
  std::int64_t exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    if (i == n || !IsDigit(s[i])) return false;
    for (; i < n && IsDigit(s[i]); ++i) {
      if (exponent < kSaturate) exponent = exponent * 10 + (s[i] - '0');
    }
    exponent = std::min(exponent, kSaturate);
    if (minus) exponent = -exponent;
  }
  if (i != n) return false;
  head.remove_prefix(std::min(head.find_first_not_of('0'), head.size()));
  std::size_t zeros = 0;
  if (head.empty()) {
    zeros = std::min(tail.find_first_not_of('0'), tail.size());
    tail.remove_prefix(zeros);
  }
  d.head = head;
  d.tail = tail;
  d.point = Clamped(head.size()) + exponent - Clamped(zeros);
  return true;
}

// The value's magnitude times 10^decimals, rounded to nearest with an exact half to the even
// integer; false when that reaches 10^width (at most 10^18, so that it fits).
bool Scaled(const Decimal& d, int decimals, int width, std::uint64_t& out) {
  out = 0;
  if (d.zero()) return true;
  const std::int64_t keep = d.point + decimals;
  if (keep > width) return false;
  std::uint64_t n = 0;
  for (std::int64_t i = 0; i < keep; ++i) n = n * 10 + static_cast<std::uint64_t>(d.digit(i));
  const int next = d.digit(keep);
  if (next > 5 || (next == 5 && (d.nonzero_from(keep + 1) || n % 2 == 1))) ++n;
  if (n >= Pow10(width)) return false;
  out = n;
  return true;
}

bool Integral(const Decimal& d) { return !d.nonzero_from(d.point); }

// The integer's last `digits` digits.
std::uint64_t LowDigits(const Decimal& d, int digits) {
  std::uint64_t n = 0;
  for (int j = digits - 1; j >= 0; --j) {
    n = n * 10 + static_cast<std::uint64_t>(d.digit(d.point - 1 - j));
  }
  return n;
}

// A value's text as a reason shows it: a runaway number is cut short, control bytes hidden.
std::string Shown(std::string_view text) {
  constexpr std::size_t kMost = 40;
  std::string s(text.substr(0, kMost));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (text.size() > kMost) s += "...";
  return s;
}

std::string Quoted(std::string_view text) {
  // Appended in place: g++ 12 warns falsely (-Wrestrict) on a literal + std::string here.
  std::string s = Shown(text);
  s.insert(s.begin(), '"');
  s += '"';
  return s;
}

void PutDigits(char* at, std::uint64_t n, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
}

// Right-aligned in `width` columns, blanks before it: printf's %5ld.
void PutRight(char* at, std::uint64_t n, int width) {
  int i = width - 1;
  do {
    at[i--] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 && i >= 0);
  while (i >= 0) at[i--] = ' ';
}

// `scaled` / 10^decimals as printf's %W.Df writes it, with `whole` columns before the point.
void PutFixed(char* at, std::uint64_t scaled, int whole, int decimals) {
  PutRight(at, scaled / Pow10(decimals), whole);
  at[whole] = '.';
  PutDigits(at + whole + 1, scaled % Pow10(decimals), decimals);
}

// The object's values, each taken to its column; the first that has none gives the reason. An
// empty value, as a CSV row has in a column it leaves blank, counts as no value.
class Converter {
 public:
  explicit Converter(const OmmFields& fields) : f_(fields) {}
  const std::string& why() const { return why_; }

  bool Has(OmmKey key) const { return f_.given[key] && !f_.value[key].empty(); }

  // A number for `key`: false (and a reason) when a required one is missing or no number.
  bool Number(OmmKey key, bool required, Decimal& d) {
    if (!Has(key)) {
      if (required) return Fail("no " + std::string(kOmmKeyNames[key]));
      d = Decimal{};
      return true;
    }
    if (ParseDecimal(f_.value[key], d)) return true;
    return Fail(Name(key) + Quoted(f_.value[key]) + " is no number");
  }

  // A value of the form "[-]ddd.dddd": `whole` digits before the point, `decimals` after.
  bool Fixed(OmmKey key, bool may_be_negative, int whole, int decimals, const char* most,
             Decimal& d, std::uint64_t& scaled) {
    if (!Number(key, true, d)) return false;
    if (!may_be_negative && d.below_zero())
      return Fail(Name(key) + Shown(f_.value[key]) + " is below 0");
    if (Scaled(d, decimals, whole + decimals, scaled)) return true;
    return Fail(Name(key) + Shown(f_.value[key]) + " does not fit its column: at most " + most);
  }

  // A whole number, not below 0 ("12345.0" and "1.2345E4" are whole too).
  bool Whole(OmmKey key, bool required, Decimal& d) {
    if (!Number(key, required, d)) return false;
    if (d.below_zero()) return Fail(Name(key) + Shown(f_.value[key]) + " is below 0");
    if (Integral(d)) return true;
    return Fail(Name(key) + Shown(f_.value[key]) + " is no whole number");
  }

  // The sign, five digits of a mantissa after an implied "0." and a signed exponent digit.
  bool Exponential(OmmKey key, char* at) {
    Decimal d;
    if (!Number(key, false, d)) return false;
    at[0] = d.negative ? '-' : ' ';
    std::uint64_t mantissa = 0;
    std::int64_t exponent = 0;
    if (!d.zero()) {
      exponent = d.point;
      if (exponent > 9) return Fail(Name(key) + Shown(f_.value[key]) + TooLarge());
      // Below 1E-10 a normalised mantissa would need a second exponent digit; the smallest
      // exponent then holds the value unnormalised, down to nothing.
      if (exponent < -9) exponent = -9;
      // Five digits, or 100000 where rounding carries into a sixth.
      if (!Scaled(d, static_cast<int>(5 - exponent), 6, mantissa)) {
        return Fail(Name(key) + Shown(f_.value[key]) + TooLarge());
      }
      if (mantissa == Pow10(5)) {
        mantissa = Pow10(4);
        if (++exponent > 9) return Fail(Name(key) + Shown(f_.value[key]) + TooLarge());
      }
      // Rounded to nothing, it is written as zero is: one value, one spelling.
      if (mantissa == 0) exponent = 0;
    }
    PutDigits(at + 1, mantissa, 5);
    at[6] = exponent > 0 ? '+' : '-';
    at[7] = static_cast<char>('0' + (exponent < 0 ? -exponent : exponent));
    return true;
  }

  bool Fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  const std::string& value(OmmKey key) const { return f_.value[key]; }

 private:
  static std::string Name(OmmKey key) { return std::string(kOmmKeyNames[key]) + " "; }
  static const char* TooLarge() { return " does not fit its column: at most 9.9999E8"; }

  const OmmFields& f_;
  std::string why_;
};

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInYear(int year) { return LeapYear(year) ? 366 : 365; }

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Exactly `count` digits at `at`, which then moves past them.
bool TakeDigits(std::string_view s, std::size_t& at, int count, int& out) {
  out = 0;
  for (int i = 0; i < count; ++i, ++at) {
    if (at >= s.size() || !IsDigit(s[at])) return false;
    out = out * 10 + (s[at] - '0');
  }
  return true;
}

bool Take(std::string_view s, std::size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

// The epoch as the two-line set holds it: year, day of the year and the day's fraction in units
// of 1E-8 day (864 microseconds), rounded from the exact seconds.
struct Epoch {
  int year = 0;
  int day = 0;
  std::uint64_t fraction = 0;
};

// "YYYY-MM-DDThh:mm:ss[.f...][Z]" or "YYYY-DDDThh:mm:ss[.f...][Z]". A leap second, 23:59:60,
// counts on past the day's end, so it carries into the next day as the epoch's day fraction
// must.
std::string EpochOf(std::string_view s, Epoch& e) {
  auto no_date = [s] { return "EPOCH " + Quoted(s) + " is no date"; };
  std::size_t at = 0;
  int month = 0;
  int day = 0;
  if (!TakeDigits(s, at, 4, e.year) || !Take(s, at, '-')) return no_date();
  const bool day_of_year = s.size() > at + 3 && s[at + 3] == 'T';
  if (day_of_year) {
    if (!TakeDigits(s, at, 3, e.day)) return no_date();
  } else if (!TakeDigits(s, at, 2, month) || !Take(s, at, '-') || !TakeDigits(s, at, 2, day)) {
    return no_date();
  }
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!Take(s, at, 'T') || !TakeDigits(s, at, 2, hour) || !Take(s, at, ':') ||
      !TakeDigits(s, at, 2, minute) || !Take(s, at, ':') || !TakeDigits(s, at, 2, second)) {
    return no_date();
  }
  // Microseconds, and whether any digit beyond them is not zero: the half of a 1E-8 day step
  // is 432 microseconds, so these decide the rounding exactly.
  std::uint64_t micro = 0;
  bool beyond = false;
  if (Take(s, at, '.')) {
    const std::size_t first = at;
    for (; at < s.size() && IsDigit(s[at]); ++at) {
      if (at - first < 6) {
        micro = micro * 10 + static_cast<std::uint64_t>(s[at] - '0');
      } else if (s[at] != '0') {
        beyond = true;
      }
    }
    if (at == first) return no_date();
    for (std::size_t n = at - first; n < 6; ++n) micro *= 10;
  }
  Take(s, at, 'Z');
  if (at != s.size()) return no_date();
  if (day_of_year) {
    if (e.day < 1 || e.day > DaysInYear(e.year)) return no_date();
  } else {
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(e.year, month)) return no_date();
    e.day = day;
    for (int m = 1; m < month; ++m) e.day += DaysInMonth(e.year, m);
  }
  const bool leap_second = hour == 23 && minute == 59 && second == 60;
  if (hour > 23 || minute > 59 || (second > 59 && !leap_second)) return no_date();
  if (e.year < 1957)
    return "EPOCH " + Quoted(s) + " is before 1957, the first year of a two-line set";
  if (e.year > 2056)
    return "EPOCH " + Quoted(s) + " is after 2056, the last year of a two-line set";

  micro += static_cast<std::uint64_t>((hour * 60 + minute) * 60 + second) * 1'000'000;
  constexpr std::uint64_t kStep = 864;
  e.fraction = micro / kStep;
  const std::uint64_t rest = micro % kStep;
  if (rest * 2 > kStep || (rest * 2 == kStep && (beyond || e.fraction % 2 == 1))) ++e.fraction;
  if (e.fraction >= Pow10(8)) {
    e.fraction -= Pow10(8);
    if (++e.day > DaysInYear(e.year)) {
      e.day = 1;
      if (++e.year > 2056) {
        return "EPOCH " + Quoted(s) +
               " rounds into 2057, past 2056, the last year of a two-line set";
      }
    }
  }
  return {};
}

// Columns 3-7: the number, or in Alpha-5 a letter for its first two digits.
void PutCatalogue(char* at, std::uint64_t number) {
  if (number < 100000) {
    PutDigits(at, number, 5);
    return;
  }
  at[0] = Alpha5Letter(static_cast<std::uint32_t>(number / 10000));
  PutDigits(at + 1, number % 10000, 4);
}

// Columns 10-17 from "1998-067A": launch year, launch number, piece; blank unless it is
// just that.
void PutDesignator(char* at, std::string_view id) {
  std::fill(at, at + 8, ' ');
  if (id.size() < 9 || id.size() > 11 || id[4] != '-') return;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i != 4 && !IsDigit(id[i])) return;
  }
  for (std::size_t i = 8; i < id.size(); ++i) {
    if (id[i] < 'A' || id[i] > 'Z') return;
  }
  at[0] = id[2];
  at[1] = id[3];
  for (std::size_t i = 5; i < id.size(); ++i) at[i - 3] = id[i];
}

}  // namespace

const char* OmmKeyName(int key) {
  return key >= 0 && key < kOmmKeys ? kOmmKeyNames[key].data() : "";
}

bool OmmCatalogueNumber(std::string_view text, std::uint32_t& number) {
  Decimal d;
  // Nine digits at most: what velkran4.ids gives; above 339999 the lines refuse it, saying so.
  if (!ParseDecimal(trimmed(text), d) || d.below_zero() || !Integral(d) || d.point > 9) {
    return false;
  }
  number = static_cast<std::uint32_t>(LowDigits(d, 9));
  return true;
}

void OmmFields::set(int key, std::string_view text) {
  if (key < 0 || key >= kOmmKeys) return;
  text = trimmed(text);
  value[key].assign(text.data(), text.size());
  given[key] = true;
}

// clear() keeps each string's storage: a reader fills the same fields for every object.
void OmmFields::clear() {
  for (int k = 0; k < kOmmKeys; ++k) {
    value[k].clear();
    given[k] = false;
  }
  line = 0;
}

std::string OmmToLines(const OmmFields& fields, std::string& line1, std::string& line2) {
  Converter c(fields);
  char one[69];
  char two[69];
  std::fill(one, one + 69, ' ');
  std::fill(two, two + 69, ' ');
  one[0] = '1';
  two[0] = '2';

  Epoch epoch;
  if (!c.Has(EPOCH)) return "no EPOCH";
  if (std::string why = EpochOf(c.value(EPOCH), epoch); !why.empty()) return why;
  PutDigits(one + 18, static_cast<std::uint64_t>(epoch.year % 100), 2);
  PutDigits(one + 20, static_cast<std::uint64_t>(epoch.day), 3);
  one[23] = '.';
  PutDigits(one + 24, epoch.fraction, 8);

  Decimal d;
  std::uint64_t n = 0;
  if (!c.Fixed(MEAN_MOTION, false, 2, 8, "99.99999999", d, n)) return c.why();
  PutFixed(two + 52, n, 2, 8);
  if (!c.Fixed(ECCENTRICITY, false, 0, 7, ".9999999", d, n)) return c.why();
  PutDigits(two + 26, n, 7);
  const struct {
    OmmKey key;
    int column;
  } angles[] = {
      {INCLINATION, 8}, {RA_OF_ASC_NODE, 17}, {ARG_OF_PERICENTER, 34}, {MEAN_ANOMALY, 43}};
  for (const auto& angle : angles) {
    if (!c.Fixed(angle.key, false, 3, 4, "999.9999", d, n)) return c.why();
    PutFixed(two + angle.column, n, 3, 4);
  }
  if (!c.Fixed(MEAN_MOTION_DOT, true, 0, 8, ".99999999", d, n)) return c.why();
  one[33] = d.negative ? '-' : ' ';
  one[34] = '.';
  PutDigits(one + 35, n, 8);
  if (!c.Whole(REV_AT_EPOCH, true, d)) return c.why();
  // The count of revolutions goes on past what five columns hold; they keep its last digits.
  PutRight(two + 63, LowDigits(d, 5), 5);

  if (!c.Whole(NORAD_CAT_ID, true, d)) return c.why();
  constexpr std::uint64_t kMostCatalogue = 339999;  // Z9999
  n = LowDigits(d, 6);
  if (d.point > 6 || n > kMostCatalogue) {
    return "NORAD_CAT_ID " + Shown(c.value(NORAD_CAT_ID)) +
           " is above 339999, the most that a two-line set can hold";
  }
  PutCatalogue(one + 2, n);
  PutCatalogue(two + 2, n);
  if (c.Has(CLASSIFICATION_TYPE)) {
    const std::string& k = c.value(CLASSIFICATION_TYPE);
    const auto c0 = static_cast<unsigned char>(k[0]);
    if (k.size() != 1 || c0 <= ' ' || c0 > '~') {
      return "CLASSIFICATION_TYPE " + Quoted(k) + " is not one character";
    }
    one[7] = k[0];
  } else {
    one[7] = 'U';
  }
  if (c.Has(OBJECT_ID)) PutDesignator(one + 9, c.value(OBJECT_ID));
  if (!c.Exponential(MEAN_MOTION_DDOT, one + 44)) return c.why();
  if (!c.Exponential(BSTAR, one + 53)) return c.why();
  one[62] = '0';
  if (c.Has(EPHEMERIS_TYPE) && ParseDecimal(c.value(EPHEMERIS_TYPE), d) && !d.below_zero() &&
      Integral(d) && d.point <= 1) {
    one[62] = static_cast<char>('0' + LowDigits(d, 1));
  }
  n = 999;
  if (c.Has(ELEMENT_SET_NO)) {
    if (!c.Whole(ELEMENT_SET_NO, false, d)) return c.why();
    n = LowDigits(d, 4);
  }
  PutRight(one + 64, n, 4);

  one[68] = static_cast<char>('0' + CheckDigitOf(std::string_view(one, 68)));
  two[68] = static_cast<char>('0' + CheckDigitOf(std::string_view(two, 68)));
  line1.assign(one, 69);
  line2.assign(two, 69);
  return {};
}

}  // namespace download
