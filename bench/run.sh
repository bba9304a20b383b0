#!/usr/bin/env bash
# Builds velkran4 for release with the benchmark's tools, converts generated element files of
# 1,000 to 1,000,000 sets in a temporary folder and reports speed and peak memory against the
# targets: velkran4 against the naive port and against the I/O floor of a run (floor, with and
# without the flushes of velkran4's commit), and its instructions a set under callgrind; the
# 100,000 and the 20,000 sets also with CR LF line ends. Whole processes, timed from outside;
# the program is single-threaded.
#
#   bench/run.sh            RUNS=7 runs per big file by default (the median is reported)
#   RUNS=15 BENCH_CPU=3 bench/run.sh    more runs, all pinned to CPU 3 with taskset
#   BUILD=dir bench/run.sh  another build folder (default: build-bench-release)
#   BIG_FORM=xml bench/run.sh   the form of the 300,000-object download (default: json)
#
# Then velkran4 --select on one catalogue of 30,000 objects in each form (3LE, CSV, JSON, XML,
# KVN), against the floor of reading the same bytes and python3-sgp4's parse of the same file,
# and its peak memory on 300,000 objects.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$repo/build-bench-release}
runs=${RUNS:-7}
[ "$runs" -ge 5 ] || { echo "run.sh: RUNS must be at least 5" >&2; exit 2; }
small_runs=$((runs * 15))  # a run of 1,000 sets lasts a few milliseconds: take many more
for tool in bc valgrind python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }
done
big_form=${BIG_FORM:-json}
case $big_form in
  3le|csv|json|xml|kvn) ;;
  *) echo "run.sh: BIG_FORM must be 3le, csv, json, xml or kvn" >&2; exit 2 ;;
esac
. "$repo/bench/common.sh"
build_bench velkran4 gen_elements measure naive floor read_floor
prog=$build/src/velkran4
tools=$build/bench

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pin=()
if [ -n "${BENCH_CPU:-}" ]; then pin=(taskset -c "$BENCH_CPU"); fi

# measure prints "label median_ms min_ms max_ms peak_kib cpu_ms" per command.
measure() { "${pin[@]}" "$tools/measure" "$@"; }
field() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$3"; }
ratio() { printf "%.${3:-2}f" "$(echo "$1 / $2" | bc -l)"; }
verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo met; else echo MISSED; fi; }

sizes="1000 10000 100000 1000000"
for n in $sizes 20000; do
  mkdir "$tmp/$n"
  "$tools/gen_elements" "$n" "$tmp/$n"
done
# The same sets with CR LF line ends, as DOS-era stations and Windows tools save them: the
# 100,000 beside the LF file, so that they take turns.
mkdir "$tmp/20000-crlf" "$tmp/crlf"
"$tools/gen_elements" --crlf 20000 "$tmp/20000-crlf"
"$tools/gen_elements" --crlf 100000 "$tmp/crlf"
mv "$tmp/crlf/elements.txt" "$tmp/100000/elements-crlf.txt"
rm -r "$tmp/crlf"
mkdir "$tmp/select" "$tmp/select-big"
python3 "$repo/bench/gen_downloads.py" 30000 "$tmp/select"
python3 "$repo/bench/gen_downloads.py" 300000 "$tmp/select-big" "$big_form"

fs=$(findmnt -no FSTYPE -T "$tmp" 2>/dev/null || stat -f -c %T "$tmp")
echo "velkran4 benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs:" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "velkran4 at $commit; temporary folder $tmp on $fs"
echo "median of $runs runs ($small_runs for 1,000 sets), standard output to /dev/null," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)${BENCH_CPU:+, pinned to CPU $BENCH_CPU}"
echo

# All four take turns in one folder, so that a busy moment on a shared machine falls on all
# alike, and each run replaces the data files the run before it left, as at a station that
# converts each day's download. The first run of velkran4 leaves those files, and their sizes
# are what the floor writes.
printf '%9s %8s %11s %8s %10s %9s %11s %9s %9s %11s %9s\n' sets "file MB" "velkran4 ms" \
  "CPU ms" "naive ms" "floor ms" "durable ms" "v4/naive" "v4/floor" "v4/durable" "peak KiB"
for n in $sizes; do
  r=$runs
  [ "$n" -le 1000 ] && r=$small_runs
  (cd "$tmp/$n" && "$prog" elements.txt >/dev/null </dev/null)
  mapfile -t bytes < <(cd "$tmp/$n" && stat -c %s keps.dat atts.dat rxtx.dat)
  if [ "${#bytes[@]}" -ne 3 ]; then
    echo "run.sh: velkran4 left no data files in $tmp/$n" >&2
    exit 1
  fi
  # The CR LF file with its floors, among the same turns; the naive port, which keeps every
  # CR, is left out there.
  crlf=()
  if [ -f "$tmp/$n/elements-crlf.txt" ]; then
    crlf=(--- crlf /dev/null "$prog" elements-crlf.txt
          --- crlf_floor /dev/null "$tools/floor" elements-crlf.txt "${bytes[@]}"
          --- crlf_durable /dev/null "$tools/floor" --durable elements-crlf.txt "${bytes[@]}")
  fi
  measure "$r" "$tmp/$n" velkran4 /dev/null "$prog" elements.txt \
    --- naive /dev/null "$tools/naive" elements.txt \
    --- floor /dev/null "$tools/floor" elements.txt "${bytes[@]}" \
    --- durable /dev/null "$tools/floor" --durable elements.txt "${bytes[@]}" \
    "${crlf[@]}" >"$tmp/$n.txt"
  ms=$(field velkran4 2 "$tmp/$n.txt")
  naive=$(field naive 2 "$tmp/$n.txt")
  floor=$(field floor 2 "$tmp/$n.txt")
  durable=$(field durable 2 "$tmp/$n.txt")
  mb=$(echo "$(stat -c %s "$tmp/$n/elements.txt") / 1000000" | bc -l)
  printf '%9s %8.1f %11.2f %8.2f %10.2f %9.2f %11.2f %9s %9s %11s %9s\n' "$n" "$mb" "$ms" \
    "$(field velkran4 6 "$tmp/$n.txt")" "$naive" "$floor" "$durable" \
    "$(ratio "$ms" "$naive" 3)" "$(ratio "$ms" "$floor")" "$(ratio "$ms" "$durable")" \
    "$(field velkran4 5 "$tmp/$n.txt")"
  if [ ${#crlf[@]} -gt 0 ]; then
    ms=$(field crlf 2 "$tmp/$n.txt")
    floor=$(field crlf_floor 2 "$tmp/$n.txt")
    durable=$(field crlf_durable 2 "$tmp/$n.txt")
    printf '%9s %8.1f %11.2f %8.2f %10s %9.2f %11.2f %9s %9s %11s %9s  CR LF\n' "$n" \
      "$(echo "$(stat -c %s "$tmp/$n/elements-crlf.txt") / 1000000" | bc -l)" "$ms" \
      "$(field crlf 6 "$tmp/$n.txt")" - "$floor" "$durable" - "$(ratio "$ms" "$floor")" \
      "$(ratio "$ms" "$durable")" "$(field crlf 5 "$tmp/$n.txt")"
  fi
done

# A count of instructions holds whatever else the machine is doing: the whole process, its
# start included. Once on LF line ends and once on CR LF.
count() {  # FOLDER: velkran4's instructions there under callgrind
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file="$1.callgrind.out" \
    "$prog" elements.txt >/dev/null 2>"$1.callgrind.txt" </dev/null)
  local n
  n=$(awk '/Collected :/ { print $NF }' "$1.callgrind.txt")
  if [ -z "$n" ]; then
    echo "run.sh: callgrind gave no count:" >&2
    cat "$1.callgrind.txt" >&2
    exit 1
  fi
  echo "$n"
}
ir=$(count "$tmp/20000")
ir_crlf=$(count "$tmp/20000-crlf")
ir_set=$(echo "$ir / 20000" | bc -l)
ir_crlf_set=$(echo "$ir_crlf / 20000" | bc -l)

v100k=$(field velkran4 2 "$tmp/100000.txt")
naive100k=$(field naive 2 "$tmp/100000.txt")
durable100k=$(field durable 2 "$tmp/100000.txt")
v100kc=$(field crlf 2 "$tmp/100000.txt")
durable100kc=$(field crlf_durable 2 "$tmp/100000.txt")
v1k=$(field velkran4 2 "$tmp/1000.txt")
durable1k=$(field durable 2 "$tmp/1000.txt")
peak10k=$(field velkran4 5 "$tmp/10000.txt")
peak1m=$(field velkran4 5 "$tmp/1000000.txt")

echo
printf '100,000 sets: velkran4 %.1f ms, naive port %.1f ms: %s of its time' \
  "$v100k" "$naive100k" "$(ratio "$v100k" "$naive100k" 3)"
echo "  [<= 0.10 of the naive port: $(verdict "$v100k <= 0.10 * $naive100k")]"
printf '100,000 sets: velkran4 %.1f ms, durable floor %.1f ms: %sx' \
  "$v100k" "$durable100k" "$(ratio "$v100k" "$durable100k" 3)"
echo "  [<= 1.5x the durable floor: $(verdict "$v100k <= 1.5 * $durable100k")]"
printf '100,000 CR LF: velkran4 %.1f ms, durable floor %.1f ms: %sx' \
  "$v100kc" "$durable100kc" "$(ratio "$v100kc" "$durable100kc" 3)"
echo "  [<= 1.5x the durable floor: $(verdict "$v100kc <= 1.5 * $durable100kc")]"
printf '1,000 sets:   velkran4 %.3f ms, durable floor %.3f ms: %sx' \
  "$v1k" "$durable1k" "$(ratio "$v1k" "$durable1k" 3)"
echo "  [<= 1.25x the durable floor: $(verdict "$v1k <= 1.25 * $durable1k")]"
printf 'callgrind:    %.1f M instructions on 20,000 sets: %.0f a set' \
  "$(echo "$ir / 1000000" | bc -l)" "$ir_set"
echo "  [<= 1,500 a set: $(verdict "$ir <= 1500 * 20000")]"
printf 'callgrind:    %.1f M instructions on the same sets with CR LF: %.0f a set, %+.1f%%' \
  "$(echo "$ir_crlf / 1000000" | bc -l)" "$ir_crlf_set" \
  "$(echo "($ir_crlf / $ir - 1) * 100" | bc -l)"
echo "  [<= 1,500 a set, within 5% of LF: $(verdict "$ir_crlf <= 1500 * 20000 && \
  $ir_crlf <= 1.05 * $ir")]"
printf 'peak memory:  %s KiB at 1,000,000 sets, %s KiB at 10,000: %+d KiB' \
  "$peak1m" "$peak10k" "$((peak1m - peak10k))"
echo "  [within 1024 KiB: $(verdict "$peak1m - $peak10k <= 1024")]"

# velkran4 --select takes turns with the floor of reading the same files (read_floor) and, for
# the forms sgp4 reads, with its parse (sgp4_parse.py) and the interpreter's start-up alone, the
# part of that process that is not the parse. The summaries --select writes on standard error
# go to a file; measure's own complaints too, shown if it fails.
peer_note="no python3 with the sgp4 module: its columns are empty"
[ -z "$sgp4_py" ] || peer_note="python3-sgp4 run by $sgp4_py"
echo
echo "velkran4 --select, one catalogue of 30,000 objects in each form (99 configured names, 50 in" \
  "it), median of $runs runs; $peer_note"
printf '%-5s %8s %10s %8s %9s %10s %9s %8s %9s %9s %10s %9s\n' form "file MB" "select ms" "CPU ms" \
  "floor ms" "sel/floor" "peak KiB" "sgp4 ms" "start ms" "parse ms" "parse/sel" "sgp4 KiB"
select_run() {  # FOLDER OUT FORM [PEER]: --select, its floor and the peer on FOLDER/download.FORM
  local dl=download.$3 peer=()
  case $3 in csv|xml|json)
    if [ -n "$sgp4_py" ] && [ "${4:-peer}" = peer ]; then
      peer=(--- sgp4 /dev/null "$sgp4_py" "$repo/bench/sgp4_parse.py" "$3" "$dl"
            --- start /dev/null "$sgp4_py" "$repo/bench/sgp4_parse.py" start "$dl")
    fi
  esac
  if ! measure "$runs" "$1" select /dev/null "$prog" --select "$dl" \
       --- floor /dev/null "$tools/read_floor" "$dl" "${peer[@]}" >"$2" 2>"$2.err"; then
    tail -5 "$2.err" >&2
    exit 1
  fi
}
for form in 3le csv json xml kvn; do
  out=$tmp/select-$form.txt
  select_run "$tmp/select" "$out" "$form"
  ms=$(field select 2 "$out")
  floor=$(field floor 2 "$out")
  whole=$(field sgp4 2 "$out")
  mb=$(echo "$(stat -c %s "$tmp/select/download.$form") / 1000000" | bc -l)
  if [ -n "$whole" ]; then
    start=$(field start 2 "$out")
    parse=$(echo "$whole - $start" | bc -l)
    peer=$(printf '%8.1f %9.1f %9.1f %10s %9s' "$whole" "$start" "$parse" \
      "$(ratio "$parse" "$ms" 1)" "$(field sgp4 5 "$out")")
  else
    peer=$(printf '%8s %9s %9s %10s %9s' - - - - -)
  fi
  printf '%-5s %8.1f %10.2f %8.2f %9.2f %10s %9s %s\n' "$form" "$mb" "$ms" \
    "$(field select 6 "$out")" "$floor" "$(ratio "$ms" "$floor")" "$(field select 5 "$out")" \
    "$peer"
done

# Memory must not follow the download: the same 99 names over ten times the objects.
out=$tmp/select-big.txt
select_run "$tmp/select-big" "$out" "$big_form" alone
peak30k=$(field select 5 "$tmp/select-$big_form.txt")
peak300k=$(field select 5 "$out")
mb=$(echo "$(stat -c %s "$tmp/select-big/download.$big_form") / 1000000" | bc -l)
echo
printf '300,000 objects, %s, %.0f MB: --select %.1f ms, floor %.1f ms: %sx\n' "$big_form" "$mb" \
  "$(field select 2 "$out")" "$(field floor 2 "$out")" \
  "$(ratio "$(field select 2 "$out")" "$(field floor 2 "$out")")"
printf 'peak memory:  --select %s KiB on 300,000 objects, %s KiB on 30,000: %+d KiB' \
  "$peak300k" "$peak30k" "$((peak300k - peak30k))"
echo "  [within 1024 KiB: $(verdict "$peak300k - $peak30k <= 1024")]"
