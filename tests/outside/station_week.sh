#!/usr/bin/env bash
# A week of a station, day by day on the daily line, each day's clock set by SOURCE_DATE_EPOCH:
#
#   velkran4 --select DOWNLOAD... > elements.new && mv elements.new elements.txt &&
#     velkran4 elements.txt
#
# The station is the example's, installed the day before the week from examples/elements.txt.
# Each day brings its downloads, made here from the example's sets with the epochs the table
# gives, and a fault: a download cut short, a provider's reply, a download older than keps.dat,
# a supplemental download of sets ahead of now and an SGP4-XP set, satellites missing, and a
# velkran4.cfg out of step. After each day keps.dat must still hold every configured satellite
# it held, none with an older set than it had, none with a set ahead of now unless it had no
# other, none from an SGP4-XP set; each satellite kept from keps.dat must have its record as
# it was, byte for byte; and the summary must say what happened. Skipped without python3.
#
#   station_week.sh PROGRAM EXAMPLES
set -u
if ! command -v python3 >/dev/null 2>&1; then
  echo "station_week: skipped: no python3, which makes the downloads and reads keps.dat"
  exit 77
fi
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
station=$scratch/station
mkdir "$station"
failures=0
ok() { echo "ok: day $day: $*"; }
failed() {
  echo "FAILED: day $day: $*"
  failures=$((failures + 1))
}

# The downloads, and the reading of keps.dat, in Python: see its own comments.
cat >"$scratch/week.py" <<'PYTHON'
"""The downloads of a day, and the checks of keps.dat after it.

    week.py downloads EXAMPLES NOW SETS DOWNLOAD...
                                                writes the downloads in the current folder and
                                                the sets that count in SETS (JSON); prints the
                                                downloads' names, one a line
    week.py check DAY NOW SETS BEFORE AFTER SUMMARY KEPT...
                                                checks keps.dat and elements.txt of the folder
                                                AFTER against those of BEFORE

NOW is the day's clock as a day of 2024 (316.25 is 2024-11-11 06:00 UTC). A DOWNLOAD is
FILE=FORM SET..., FORM one of tle, csv, csv-cut (a CSV that ends
in the middle of a row), json and not-updated (CelesTrak's reply); a SET is NAME@OFFSET, days
from NOW (-0.5, +2), "/xp" after it for an SGP4-XP set, or NAME alone for its set of the
example as it is.
"""
import datetime
import json
import sys
from decimal import Decimal

# Each satellite: the name its OMM downloads give it (3LE downloads give the example's).
OMM_NAMES = {"AO-07": "OSCAR 7 (AO-7)", "UO-11": "UOSAT 2 (UO-11)", "FO-29": "JAS-2 (FO-29)",
             "ISS": "ISS (ZARYA)", "AO-40": "OSCAR 40 (AO-40)",
             "RS-44": "RS-44 & BREEZE-KM R/B", "SO-50": "SAUDISAT 1C (SO-50)",
             "HST": "HST", "NOAA 19": "NOAA 19"}
# SO-50 is configured but has no set in the example. The check digits are made anew for each set.
SO_50 = ("1 27607U 02058C   24301.50000000  .00000300  00000-0  50000-4 0  9990",
         "2 27607  64.5546 171.0423 0076547 306.7210  52.6453 14.76219510 11237")
KEYS = ["OBJECT_NAME", "OBJECT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION",
        "RA_OF_ASC_NODE", "ARG_OF_PERICENTER", "MEAN_ANOMALY", "EPHEMERIS_TYPE",
        "CLASSIFICATION_TYPE", "NORAD_CAT_ID", "ELEMENT_SET_NO", "REV_AT_EPOCH", "BSTAR",
        "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT"]
TEXT = {"OBJECT_NAME", "OBJECT_ID", "EPOCH", "CLASSIFICATION_TYPE"}
NOT_UPDATED = ("GP data has not updated since your last successful download of GROUP=amateur "
               "at {} UTC. Data is updated once every 2 hours.\n")


def checked(line):
    """The line's 68 columns with their check digit: their digits summed, '-' as 1, mod 10."""
    line = line[:68]
    total = sum(int(c) if c.isdigit() else c == "-" for c in line)
    return line + str(total % 10)


def examples(folder):
    sets = {"SO-50": SO_50}
    with open(folder + "/elements.txt") as f:
        lines = f.read().splitlines()
    for i in range(0, len(lines), 3):
        sets[lines[i]] = (lines[i + 1], lines[i + 2])
    return sets


def set_at(lines, day, xp):
    """The satellite's set of the example at epoch `day` (of 2024), SGP4-XP where `xp`."""
    one, two = lines
    if day is not None:
        one = one[:18] + "24" + f"{day:012.8f}" + one[32:]
    if xp:
        one = one[:62] + "4" + one[63:]
    return checked(one), checked(two)


def epoch_day(one):
    """Line 1's epoch as (year, day of the year)."""
    year = int(one[18:20])
    return (1900 + year if year >= 57 else 2000 + year, Decimal(one[20:32]))


def decimal_text(field):
    """A line's " .00000046" or "-.00000027" as JSON writes a number: 0.00000046, -0.00000027."""
    field = field.strip()
    sign = "-" if field.startswith("-") else ""
    field = field.lstrip("+-")
    return sign + ("0" + field if field.startswith(".") else field)


def exponent_text(field):
    """A line's " 12346-3" as 0.12346e-3."""
    field = field.strip()
    sign = "-" if field.startswith("-") else ""
    field = field.lstrip("+-")
    return f"{sign}0.{field[:-2]}e{field[-2:]}"


def omm(name, one, two):
    """The OMM values of a set, as text: numbers as they would be written."""
    year, day = epoch_day(one)
    whole = int(day)
    when = datetime.datetime(year, 1, 1) + datetime.timedelta(days=whole - 1)
    micro = int((day - whole) * 86400 * 1000000)
    when += datetime.timedelta(microseconds=micro)
    piece = one[9:17].strip()
    launch = int(piece[:2])
    return {
        "OBJECT_NAME": OMM_NAMES[name],
        "OBJECT_ID": f"{1900 + launch if launch >= 57 else 2000 + launch}-{piece[2:5]}{piece[5:]}",
        "EPOCH": when.strftime("%Y-%m-%dT%H:%M:%S.%f"),
        "MEAN_MOTION": two[52:63].strip(),
        "ECCENTRICITY": "0." + two[26:33],
        "INCLINATION": two[8:16].strip(),
        "RA_OF_ASC_NODE": two[17:25].strip(),
        "ARG_OF_PERICENTER": two[34:42].strip(),
        "MEAN_ANOMALY": two[43:51].strip(),
        "EPHEMERIS_TYPE": one[62],
        "CLASSIFICATION_TYPE": one[7],
        "NORAD_CAT_ID": str(int(one[2:7])),
        "ELEMENT_SET_NO": str(int(one[64:68])),
        "REV_AT_EPOCH": str(int(two[63:68])),
        "BSTAR": exponent_text(one[53:61]),
        "MEAN_MOTION_DOT": decimal_text(one[33:43]),
        "MEAN_MOTION_DDOT": exponent_text(one[44:52]),
    }


def write(path, form, sets, now):
    """Writes one download; returns whether its sets count."""
    if form == "not-updated":
        last = datetime.datetime(2024, 1, 1) + datetime.timedelta(days=float(now) - 1.2)
        text = NOT_UPDATED.format(last.strftime("%Y-%m-%d %H:%M:%S"))
    elif form == "tle":
        text = "".join(f"{name}\n{one}\n{two}\n" for name, one, two in sets)
    elif form in ("csv", "csv-cut"):
        rows = [",".join(KEYS)]
        rows += [",".join(omm(*s)[k] for k in KEYS) for s in sets]
        text = "\r\n".join(rows) + "\r\n"
        if form == "csv-cut":  # the connection lost in the middle of the third row
            text = "\r\n".join(rows[:3]) + "\r\n" + rows[3][:len(rows[3]) // 2]
    elif form == "json":
        objects = []
        for s in sets:
            values = omm(*s)
            objects.append("{" + ", ".join(
                f'"{k}": ' + (json.dumps(values[k]) if k in TEXT else values[k]) for k in KEYS)
                + "}")
        text = "[" + ",\n ".join(objects) + "]\n"
    else:
        sys.exit(f"week.py: no form {form}")
    with open(path, "w", newline="") as f:
        f.write(text)
    return form in ("tle", "csv", "json")


def downloads(folder, now, sets_path, *wanted):
    now = Decimal(now)
    example = examples(folder)
    counted = []
    for download in wanted:
        path, _, what = download.partition("=")
        form, *entries = what.split()
        sets = []
        for entry in entries:
            xp = entry.endswith("/xp")
            name, _, offset = entry.removesuffix("/xp").partition("@")
            day = now + Decimal(offset) if offset else None
            sets.append((name, *set_at(example[name], day, xp)))
        if write(path, form, sets, now):
            counted += [{"name": name, "epoch": str(epoch_day(one)[1]), "xp": one[62] == "4"}
                        for name, one, _ in sets]
        print(path)
    with open(sets_path, "w") as f:
        json.dump(counted, f)


def keps(folder):
    """keps.dat's records by record number, each its 14 lines; ValueError where it is no
    keps.dat: its kind line 2, 101, records of 14 lines, 100, every line ending in CR LF."""
    with open(folder + "/keps.dat", "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    body = lines[2:-2]
    if lines[:2] != ["2", "101"] or lines[-2:] != ["100", ""] or len(body) % 14:
        raise ValueError(f"{folder}/keps.dat is no kind line 2, 101, records of 14 lines and 100")
    records = {}
    for i in range(0, len(body), 14):
        record = body[i:i + 14]
        if record[1] != "Y" or record[3] != "Y" or "\n" in "".join(record):
            raise ValueError(f"{folder}/keps.dat: the record at line {i + 3} is not one")
        records[record[0]] = record
    return records


def epoch_of(record):
    year = int(record[4])
    return (1900 + year if year >= 57 else 2000 + year, Decimal(record[5]))


def said(epoch):
    return f"{epoch[0]} day {epoch[1]}"


def differs(before, after):
    """Where a record kept differs from what it was."""
    if after is None:
        return "is gone"
    line = next(i for i, (a, b) in enumerate(zip(before, after)) if a != b)
    return f"line {line + 1} is {after[line]!r}, and was {before[line]!r}"


def check(day, now, sets_path, before, after, summary, kept):
    now = (2024, Decimal(now))
    with open(sets_path) as f:
        sets = json.load(f)
    try:
        old, new = keps(before), keps(after)
    except ValueError as e:
        print(f"FAILED: day {day}: {e}")
        return 1
    with open(summary) as f:
        summary = f.read()
    failures = 0

    def report(what, faults):
        nonlocal failures
        if faults:
            failures += 1
            for fault in faults:
                print(f"FAILED: day {day}: {what}: {fault}")
        else:
            print(f"ok: day {day}: {what}")

    names_old = {r[2] for r in old.values()}
    names_new = {r[2] for r in new.values()}
    report("no satellite that keps.dat held is lost",
           [f'"{n}" lost' for n in sorted(names_old - names_new)])
    report("no record has an older set than it had",
           [f"record {k} (\"{r[2]}\"): {said(epoch_of(r))} in place of "
            f"{said(epoch_of(old[k]))}" for k, r in sorted(new.items())
            if k in old and epoch_of(r) < epoch_of(old[k])])

    # The sets that a satellite could have had: the downloads' that count, and keps.dat's.
    candidates = {}
    for s in sets:
        if not s["xp"]:
            candidates.setdefault(s["name"], []).append((2024, Decimal(s["epoch"])))
    for r in old.values():
        candidates.setdefault(r[2], []).append(epoch_of(r))
    report("no set ahead of now where the satellite had another",
           [f"record {k} (\"{r[2]}\"): {said(epoch_of(r))} is ahead of {said(now)}"
            for k, r in sorted(new.items())
            if epoch_of(r) > now and any(c <= now for c in candidates.get(r[2], []))])
    faults = []
    for k, r in sorted(new.items()):
        past = [c for c in candidates.get(r[2], []) if c <= now]
        want = max(past) if past else min(candidates.get(r[2], [now]))
        if epoch_of(r) != want:
            faults.append(f"record {k} (\"{r[2]}\"): {said(epoch_of(r))}, not {said(want)}")
    report("every record has its satellite's set in force now", faults)

    with open(after + "/elements.txt") as f:
        lines = f.read().splitlines()
    report("no SGP4-XP set in elements.txt",
           [f"line {i + 1}: {line}" for i, line in enumerate(lines)
            if line.startswith("1 ") and len(line) > 62 and line[62] == "4"])

    faults = []
    for name in kept:
        if f'"{name}": keps.dat\'s set of ' not in summary:
            faults.append(f'the summary does not say that "{name}" kept keps.dat\'s set')
        for k, r in old.items():
            if r[2] == name and new.get(k) != r:
                faults.append(f"record {k} (\"{name}\") {differs(r, new.get(k))}")
    for line in summary.splitlines():
        if "keps.dat's set of" in line and ", kept: " in line:
            name = line.split('"')[1]
            if name not in kept:
                faults.append(f"the summary says \"{name}\" kept keps.dat's set: {line}")
    report(f"kept from keps.dat, as they were: {' '.join(kept) or 'none'}", faults)
    return failures


if __name__ == "__main__":
    if sys.argv[1] == "downloads":
        downloads(*sys.argv[2:])
    else:
        sys.exit(1 if check(*sys.argv[2:8], sys.argv[8:]) else 0)
PYTHON
week() { python3 "$scratch/week.py" "$@"; }

# The station as installed the day before the week: the example's velkran4.cfg and its sets.
cp "$examples/velkran4.cfg" "$examples/elements.txt" "$station/"
(cd "$station" && "$prog" elements.txt </dev/null >/dev/null) || {
  echo "station_week: the installation's run failed"
  exit 1
}

# The week. The clock of day N is 2024-11-10 06:00 UTC plus N days, and a set's epoch is
# given in days from it; AO-40 is no more, and a set of it without an epoch is the example's
# of 2024-10-26, as every download gives it; SO-50 has no set in the example. velkran4.cfg is
# the example's, or the example's with the ALon line of record 3 deleted ("a-line-short").
# --select is the status the day's selection must end with, "either" where 0 and 1 both keep
# the station as it stands (a download older than keps.dat still holds sets of configured
# satellites: 0, keps.dat's own written back); "kept" names the satellites that must keep keps.dat's set, their
# records as they were, byte for byte; "says", what the selection's summary must say. A line
# "and" goes on with the sets of the download before it.
read -r -d '' week_table <<'WEEK'
day 1  velkran4.cfg whole  --select 0
  download gp.csv=csv ISS@-0.6 AO-07@-0.7 UO-11@-0.5 FO-29@-0.6 AO-40 RS-44@-0.8 SO-50@+1.5 HST@-0.6
  says     note: "SO-50" has no set of an epoch before now: the one taken is 1.5 days ahead
  says     older than 14 days: "AO-40" (15.3 days)
  says     7 of 7 configured satellites got a set
day 2  velkran4.cfg whole  --select 1
  download gp.csv=csv-cut ISS@-0.6 AO-07@-0.7 UO-11@-0.5 FO-29@-0.6 AO-40 RS-44@-0.8 SO-50@-0.4
  says     gp.csv:4: refused whole: the row has 6 columns, and the header 17
day 3  velkran4.cfg whole  --select 0
  download gp.csv=not-updated
  download amateur.txt=tle ISS@-0.3 AO-07@-0.4 FO-29@-0.5
  kept     UO-11 AO-40 RS-44 SO-50
  says     gp.csv: a reply, not element sets: the provider's data has not changed since
  says     "RS-44": keps.dat's set of 2024-11-10, 2.8 days old, kept: no download has a set of it
  says     7 of 7 configured satellites got a set, 4 of them keps.dat's own
day 4  velkran4.cfg whole  --select 0
  download amateur.txt=tle ISS@-5 AO-07@-5 UO-11@-5 FO-29@-5 AO-40@-20 RS-44@-5 SO-50@-5
  kept     ISS AO-07 UO-11 FO-29 AO-40 RS-44 SO-50
  says     "ISS": keps.dat's set of 2024-11-12, 1.3 days old, kept: no download has a newer one
day 5  velkran4.cfg whole  --select 0
  download supplemental.txt=tle ISS@-0.2 ISS@+0.8 ISS@+3 AO-07@+2 AO-07@-0.7
  and      FO-29@-0.6 FO-29@-0.1/xp FO-29@+1 RS-44@+2
  kept     UO-11 AO-40 RS-44 SO-50
  says     supplemental.txt:19: "FO-29" dropped: ephemeris type 4 (SGP4-XP)
  says     days old, kept: no download has one in force now
  says     7 of 7 configured satellites got a set, 4 of them keps.dat's own
day 6  velkran4.cfg whole  --select 0
  download gp.json=json ISS@-0.4 AO-07@-0.4 FO-29@-0.4 AO-40 RS-44@-0.4 HST@-0.4
  kept     UO-11 SO-50
  says     "UO-11": keps.dat's set of 2024-11-10, 5.5 days old, kept: no download has a set of it
  says     older than 14 days: "AO-40" (20.3 days)
  says     7 of 7 configured satellites got a set, 2 of them keps.dat's own
day 7  velkran4.cfg a-line-short  --select 1
  download gp.csv=csv ISS@-0.5 AO-07@-0.5 UO-11@-0.5 FO-29@-0.5 AO-40 RS-44@-0.5 SO-50@-0.5
  says     velkran4.cfg:54: error: out of step from here: record 3 (line 37 on) lacks a line
  says     velkran4: velkran4.cfg must be mended first: nothing is written
day 7  velkran4.cfg whole  --select 0
  download gp.csv=csv ISS@-0.5 AO-07@-0.5 UO-11@-0.5 FO-29@-0.5 AO-40 RS-44@-0.5 SO-50@-0.5
  says     older than 14 days: "AO-40" (21.3 days)
  says     7 of 7 configured satellites got a set
WEEK

# One day on the daily line, then its checks: the program's own, and week.py's of keps.dat.
run_day() {
  local now now_day status changed f phrase before=$failures
  now=$((1731218400 + day * 86400))
  now_day=$(awk -v d="$day" 'BEGIN { printf "%.2f", 315.25 + d }')
  rm -rf "$scratch/before"
  cp -a "$station" "$scratch/before"
  if [ "$cfg" = a-line-short ]; then
    sed '39d' "$examples/velkran4.cfg" >"$station/velkran4.cfg"
  else
    cp "$examples/velkran4.cfg" "$station/velkran4.cfg"
  fi
  mapfile -t files < <(cd "$station" &&
    week downloads "$examples" "$now_day" "$scratch/sets.json" "${downloads[@]}")
  (cd "$station" && SOURCE_DATE_EPOCH=$now "$prog" --select "${files[@]}" \
    >elements.new 2>select.log </dev/null)
  status=$?
  if [ "$want" = either ] || [ "$status" -eq "$want" ]; then
    ok "--select ended with status $status"
  else
    failed "--select ended with status $status, not $want"
  fi
  if [ "$status" -eq 0 ]; then
    (cd "$station" && mv elements.new elements.txt &&
      SOURCE_DATE_EPOCH=$now "$prog" elements.txt >run.log 2>&1 </dev/null) ||
      failed "velkran4 elements.txt ended with status $?: $(cat "$station/run.log")"
  else
    echo '[]' >"$scratch/sets.json"  # no set of the day's is written
    if [ -s "$station/elements.new" ]; then
      failed "--select wrote $(wc -l <"$station/elements.new") lines, and should have written none"
    fi
    changed=""
    for f in keps.dat atts.dat rxtx.dat elements.txt; do
      cmp -s "$scratch/before/$f" "$station/$f" || changed="$changed $f"
    done
    if [ -n "$changed" ]; then failed "changed:$changed"; else ok "the station is as it was"; fi
  fi
  for phrase in "${says[@]}"; do
    if grep -qF -- "$phrase" "$station/select.log"; then
      ok "the summary says: $phrase"
    else
      failed "the summary does not say: $phrase"
    fi
  done
  week check "$day" "$now_day" "$scratch/sets.json" "$scratch/before" "$station" \
    "$station/select.log" "${kept[@]}" || failures=$((failures + 1))
  if [ "$failures" -ne "$before" ]; then
    echo "day $day: --select ${files[*]} said:"
    sed 's/^/    /' "$station/select.log"
  fi
  (cd "$station" && rm -f "${files[@]}")
}

day=""
while read -r key rest; do
  case $key in
    day)
      [ -n "$day" ] && run_day
      read -r day _ cfg _ want <<<"$rest"
      downloads=() kept=() says=()
      ;;
    download) downloads+=("$rest") ;;
    and) downloads[${#downloads[@]} - 1]+=" $rest" ;;
    kept) read -ra kept <<<"$rest" ;;
    says) says+=("$rest") ;;
  esac
done <<<"$week_table"
run_day

if [ "$failures" -ne 0 ]; then
  echo "station_week: $failures failed"
  exit 1
fi
echo "station_week: a week of the station, every check ok"
