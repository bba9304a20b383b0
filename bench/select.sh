#!/usr/bin/env bash
# velkran4 --select against the least that reading its download through a process costs at all
# (`cat FILE > /dev/null`), and against the readers a station could use instead, on a catalogue
# of 20,000 objects in each form a station downloads (3LE, CSV, JSON with numbers as numbers
# and as strings, XML, KVN), with 99 configured satellites of which 50 are in the catalogue, 10
# of them under a name of the catalogue's own and found by their numbers in velkran4.ids; then
# the same at 300,000 objects, for the ratios and the peak memory there; last, the 3LE against
# cat and under callgrind (where valgrind is) beside two 3LE catalogues that are hard on the
# matching: 20,000 objects whose configured names begin as a third of the catalogue's do
# (gen_downloads.py --alike), and a megabyte of names of "(" (its parens form).
#
#   bench/select.sh              RUNS=21 rounds at 20,000 objects, RUNS_BIG=5 at 300,000
#   RUNS=41 BENCH_CPU=3 bench/select.sh    more rounds, all pinned to CPU 3 with taskset
#   BUILD=dir bench/select.sh    another build folder (default: build-bench-release)
#
# Each round runs cat, then --select, then the peers, one after the other on the same file;
# the ratio to cat is the median over the rounds of each round's own ratio, so that a noisy
# moment counts against both. The peers: python3-sgp4's readers (CSV and XML; JSON through
# json.load, which its initialize() takes), needing a python3 with the sgp4 module (Debian:
# python3-sgp4); satellite.js's json2satrec over JSON.parse, needing node and npm, which
# installs satellite.js into the build folder from the machine's own npm registry. A peer that
# cannot be had leaves its column empty.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$repo/build-bench-release}
runs=${RUNS:-21}
runs_big=${RUNS_BIG:-5}
[ "$runs" -ge 5 ] && [ "$runs_big" -ge 3 ] || {
  echo "select.sh: RUNS must be at least 5 and RUNS_BIG at least 3" >&2
  exit 2
}
for tool in bc python3; do
  command -v "$tool" >/dev/null || { echo "select.sh: $tool is needed" >&2; exit 2; }
done
. "$repo/bench/common.sh"
build_bench velkran4 measure
prog=$build/src/velkran4
measure_tool=$build/bench/measure

satjs=""
if command -v node >/dev/null && command -v npm >/dev/null; then
  modules=$build/satjs/node_modules
  if [ -f "$modules/satellite.js/package.json" ] ||
     npm install --prefix "$build/satjs" --no-audit --no-fund --silent satellite.js >/dev/null 2>&1
  then
    satjs=$modules
  fi
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pin=()
if [ -n "${BENCH_CPU:-}" ]; then pin=(taskset -c "$BENCH_CPU"); fi
measure() { "${pin[@]}" "$measure_tool" "$@"; }
# measure prints "label median_ms min_ms max_ms peak_kib cpu_ms ratio_to_first" per command.
field() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$3"; }
ratio() { printf "%.${3:-1}f" "$(echo "$1 / $2" | bc -l)"; }

forms="3le csv json jsonq xml kvn"
mkdir "$tmp/20k" "$tmp/300k" "$tmp/alike"
python3 "$repo/bench/gen_downloads.py" --ids 20000 "$tmp/20k" $forms parens
python3 "$repo/bench/gen_downloads.py" --alike --ids 20000 "$tmp/alike" 3le
# The names of "(" are no configured satellite's: one set that is (the first --select takes from
# the 3LE) ends the parens download, so that --select has a set to write and ends with status 0.
(cd "$tmp/20k" && "$prog" --select download.3le 2>/dev/null | head -n 3 >>download.parens)
python3 "$repo/bench/gen_downloads.py" --ids 300000 "$tmp/300k" $forms

# The targets, as times cat's.
target() {
  case $1 in
    3le) echo 3 ;;
    csv|kvn) echo 5 ;;
    json|jsonq) echo 6 ;;
    xml) echo 12 ;;
  esac
}
# The peers that read FORM, as measure's arguments.
peers() {
  local form=$1 dl=$2
  local kind=$form
  [ "$form" = jsonq ] && kind=json
  if [ -n "$sgp4_py" ] && [ "$form" != 3le ] && [ "$form" != kvn ]; then
    echo "--- sgp4 /dev/null $sgp4_py $repo/bench/sgp4_parse.py $kind $dl"
  fi
  if [ -n "$satjs" ] && [ "$kind" = json ]; then
    echo "--- satjs /dev/null env SATJS_MODULES=$satjs node $repo/bench/satjs_parse.mjs $dl"
  fi
}

echo "velkran4 --select on $commit, $(date -u '+%Y-%m-%d %H:%M') UTC, load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg); $runs rounds at 20,000 objects, $runs_big at 300,000"
[ -n "$sgp4_py" ] || echo "(no python3 with the sgp4 module: its column is empty)"
[ -n "$satjs" ] || echo "(no satellite.js: its column is empty)"
printf '%-6s %8s %8s %9s %11s %7s %11s %11s %9s | %9s %9s %6s %9s\n' form "file MB" "cat ms" \
  "select ms" "/cat (max)" "" "sgp4 (x)" "satjs (x)" "peak KiB" "300k /cat" "select ms" \
  "/20k" "peak KiB"
status=0
for form in $forms; do
  out=$tmp/$form.txt
  big=$tmp/$form-big.txt
  dl=download.$form
  # shellcheck disable=SC2046 # the peers' arguments are words
  measure "$runs" "$tmp/20k" cat /dev/null /bin/cat "$dl" --- select /dev/null "$prog" --select \
    "$dl" $(peers "$form" "$tmp/20k/$dl") >"$out" 2>"$out.err" || { cat "$out.err"; exit 1; }
  measure "$runs_big" "$tmp/300k" cat /dev/null /bin/cat "$dl" --- select /dev/null "$prog" \
    --select "$dl" >"$big" 2>"$big.err" || { cat "$big.err"; exit 1; }
  ms=$(field select 2 "$out")
  times=$(field select 7 "$out")
  times_big=$(field select 7 "$big")
  peer_col() {
    local t
    t=$(field "$1" 2 "$out")
    if [ -n "$t" ]; then printf '%.0f (%s)' "$t" "$(ratio "$t" "$ms")"; else echo "-"; fi
  }
  met=met
  peak=$(field select 5 "$out")
  peak_big=$(field select 5 "$big")
  ms_big=$(field select 2 "$big")
  # At 300,000 objects cat's time is the page cache's copy more than a process's start: what
  # must hold there is a cost in step with the download (15 times the objects, at most 10%
  # more than 15 times the time) and the memory.
  if [ "$(echo "$times > $(target "$form") || $ms_big > 16.5 * $ms || $peak_big - $peak > 1024" |
          bc -l)" = 1 ]; then
    met=MISSED
    status=1
  fi
  printf '%-6s %8.1f %8.2f %9.2f %6.2f (%2s) %7s %11s %11s %9s | %9.2f %9.1f %6.1f %9s\n' \
    "$form" "$(echo "$(stat -c %s "$tmp/20k/$dl") / 1000000" | bc -l)" "$(field cat 2 "$out")" \
    "$ms" "$times" "$(target "$form")" "$met" "$(peer_col sgp4)" "$(peer_col satjs)" "$peak" \
    "$times_big" "$ms_big" "$(echo "$ms_big / $ms" | bc -l)" "$peak_big"
done
echo "(x): the peer's time over --select's; peak KiB: the largest resident memory of any run;"
echo "met: within the ratio to cat at 20,000 objects; at 300,000, at most 16.5 times the time"
echo "(15 times the objects, 10% over) and the peak memory within 1 MiB of 20,000's"

# The 3LE catalogues hard on the matching, each against cat as the 3LE is, and the instructions
# of one --select under callgrind, the whole process.
instructions() {
  command -v valgrind >/dev/null || { echo "-"; return; }
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$prog" --select "$2" \
    2>&1 >/dev/null | awk '/Collected :/ { print $NF }')
}
echo
printf '%-6s %8s %8s %9s %11s %7s %13s\n' 3LE "file MB" "cat ms" "select ms" "/cat (max)" "" \
  instructions
for catalogue in 3le alike parens; do
  case $catalogue in
    3le) dir=$tmp/20k dl=download.3le ;;
    alike) dir=$tmp/alike dl=download.3le ;;
    parens) dir=$tmp/20k dl=download.parens ;;
  esac
  out=$tmp/$catalogue-3le.txt
  measure "$runs" "$dir" cat /dev/null /bin/cat "$dl" --- select /dev/null "$prog" --select \
    "$dl" >"$out" 2>"$out.err" || { cat "$out.err"; exit 1; }
  times=$(field select 7 "$out")
  met=met
  if [ "$(echo "$times > $(target 3le)" | bc -l)" = 1 ]; then
    met=MISSED
    status=1
  fi
  printf '%-6s %8.1f %8.2f %9.2f %6.2f (%2s) %7s %13s\n' "$catalogue" \
    "$(echo "$(stat -c %s "$dir/$dl") / 1000000" | bc -l)" "$(field cat 2 "$out")" \
    "$(field select 2 "$out")" "$times" "$(target 3le)" "$met" "$(instructions "$dir" "$dl")"
done
echo "3le: the catalogue above; alike: its configured names begin as a third of its names do;"
echo "parens: a megabyte of 3LE names of \"(\"; instructions: one --select under callgrind"
exit $status
