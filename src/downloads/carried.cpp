// keps.dat's records as element sets for --select. A record holds each value of its set as the
// run wrote it; those texts go through the one converter from OMM values to the two lines,
// and the run's own decoding and writing of the lines must give the record back as it stands.
#include "downloads/carried.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "downloads/download.h"
#include "elements/elements.h"
#include "station/element_lines.h"

namespace {

using download::trimmed;

// The record's lines 5 to 14, each without its line end; false where it has not ten.
bool LinesOf(const std::string& elements, std::string_view (&lines)[10]) {
  std::string_view rest = elements;
  for (std::string_view& line : lines) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;
    line = trimmed(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return true;
}

// "YYYY-DDDThh:mm:ss.ffffff" of a record's two-digit year and day "DDD.DDDDDDDD": the day's eight
// decimals are steps of 864 microseconds, so the time is exact. Empty where they are not so.
std::string EpochText(std::string_view year_text, std::string_view day_text) {
  int yy = 0;
  int day = 0;
  std::uint64_t fraction = 0;
  const std::size_t point = day_text.find('.');
  if (point == std::string_view::npos || day_text.size() - point - 1 != 8) return {};
  const auto whole = [](std::string_view text, auto& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
  };
  if (!whole(year_text, yy) || yy < 0 || yy > 99 || !whole(day_text.substr(0, point), day) ||
      !whole(day_text.substr(point + 1), fraction)) {
    return {};
  }
  std::uint64_t micro = fraction * 864;
  const std::uint64_t second = micro / 1'000'000;
  micro %= 1'000'000;
  char text[48];
  (void)std::snprintf(text, sizeof text, "%04d-%03dT%02u:%02u:%02u.%06u", EpochYearOf(yy), day,
                      static_cast<unsigned>(second / 3600), static_cast<unsigned>(second / 60 % 60),
                      static_cast<unsigned>(second % 60), static_cast<unsigned>(micro));
  return text;
}

}  // namespace

void HoldKeps(Selection& selection, const KepsInPlace& keps) {
  std::unordered_map<std::string_view, std::size_t> by_name;
  for (std::size_t i = 0; i < selection.wanted.size(); ++i) {
    by_name.emplace(selection.wanted[i].name, i);
  }
  selection.keps_file = keps.file;
  for (const KepsInPlace::Record& r : keps.records) {
    auto w = by_name.find(r.name);
    if (w == by_name.end()) {
      selection.not_carried.push_back(r.name);
    } else if (!selection.wanted[w->second].in_keps) {
      selection.wanted[w->second].in_keps = r;
    }
  }
}

bool SetOfRecord(const KepsInPlace::Record& r, std::uint32_t number, Found& set) {
  std::string_view lines[10];
  if (!LinesOf(r.elements, lines)) return false;
  using namespace download;
  OmmFields fields;
  fields.set(OBJECT_NAME, r.name);
  fields.set(EPOCH, EpochText(lines[0], lines[1]));
  const OmmKey keys[] = {INCLINATION,  RA_OF_ASC_NODE, ECCENTRICITY,    ARG_OF_PERICENTER,
                         MEAN_ANOMALY, MEAN_MOTION,    MEAN_MOTION_DOT, REV_AT_EPOCH};
  for (std::size_t k = 0; k < std::size(keys); ++k) fields.set(keys[k], lines[k + 2]);
  // A number the lines cannot hold is written as none.
  fields.set(NORAD_CAT_ID, std::to_string(number <= 339999 ? number : 0));
  std::string line1;
  std::string line2;
  if (!OmmToLines(fields, line1, line2).empty()) return false;
  std::string again = KepsElementsOf(line1, line2);
  std::erase(again, '\r');
  if (again != r.elements) return false;
  WorkingFields f{};
  DecodeLine1(line1.c_str(), f);
  set = Found{};
  set.line1 = std::move(line1);
  set.line2 = std::move(line2);
  set.epoch = EpochDays(static_cast<std::int32_t>(f.EpochYear), f.EpochDay, set.year);
  set.day = f.EpochDay;
  set.number = number;
  set.source = r.name;
  return true;
}
