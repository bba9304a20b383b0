#!/usr/bin/env bash
# Builds velkran4 for release with the benchmark's tools, converts generated element files of
# 1,000 to 1,000,000 sets in a temporary folder and reports speed and peak memory against the
# targets. Whole processes, timed from outside; the program is single-threaded.
#
#   bench/run.sh            RUNS=7 runs per big file by default (the median is reported)
#   RUNS=15 BENCH_CPU=3 bench/run.sh    more runs, all pinned to CPU 3 with taskset
#   BUILD=dir bench/run.sh  another build folder (default: build-bench-release)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$repo/build-bench-release}
runs=${RUNS:-7}
[ "$runs" -ge 5 ] || { echo "run.sh: RUNS must be at least 5" >&2; exit 2; }
small_runs=$((runs * 15))  # a run of 1,000 sets lasts a few milliseconds: take many more

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKRAN4_BENCH=ON \
  -DVELKRAN4_TESTS=OFF >/dev/null
cmake --build "$build" -j 3 --target velkran4 gen_elements measure naive >/dev/null
prog=$build/src/velkran4
tools=$build/bench

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pin=()
if [ -n "${BENCH_CPU:-}" ]; then pin=(taskset -c "$BENCH_CPU"); fi

# measure prints "label median_ms min_ms max_ms peak_kib cpu_ms" per command.
measure() { "${pin[@]}" "$tools/measure" "$@"; }
field() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$3"; }

sizes="1000 10000 100000 1000000"
for n in $sizes; do
  mkdir "$tmp/$n"
  "$tools/gen_elements" "$n" "$tmp/$n"
done

echo "velkran4 benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs:" \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "median of $runs runs ($small_runs for 1,000 sets), standard output to /dev/null," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)${BENCH_CPU:+, pinned to CPU $BENCH_CPU}"
echo
printf '%10s %9s %11s %12s %14s %12s\n' sets "file MB" "median ms" "CPU ms" "sets/s" \
  "peak RSS KiB"
for n in $sizes; do
  r=$runs
  [ "$n" -le 1000 ] && r=$small_runs
  measure "$r" "$tmp/$n" velkran4 /dev/null "$prog" elements.txt >"$tmp/$n.txt"
  ms=$(field velkran4 2 "$tmp/$n.txt")
  kib=$(field velkran4 5 "$tmp/$n.txt")
  cpu=$(field velkran4 6 "$tmp/$n.txt")
  mb=$(echo "$(stat -c %s "$tmp/$n/elements.txt") / 1000000" | bc -l)
  printf '%10s %9.1f %11.2f %12.2f %14.0f %12s\n' "$n" "$mb" "$ms" "$cpu" \
    "$(echo "$n / $ms * 1000" | bc -l)" "$kib"
  echo "$n $kib" >>"$tmp/peaks.txt"
done

# Side by side, taking turns: the ratios hold even when the machine is busy.
echo
measure "$runs" "$tmp/100000" velkran4 /dev/null "$prog" elements.txt \
  --- naive /dev/null "$tools/naive" elements.txt >"$tmp/naive.txt"
measure "$small_runs" "$tmp/1000" velkran4 /dev/null "$prog" elements.txt \
  --- cat-to-file "$tmp/1000/copy.txt" cat elements.txt \
  --- cat-to-null /dev/null cat elements.txt >"$tmp/cat.txt"

v100k=$(field velkran4 2 "$tmp/naive.txt")
naive=$(field naive 2 "$tmp/naive.txt")
v1k=$(field velkran4 2 "$tmp/cat.txt")
cat_file=$(field cat-to-file 2 "$tmp/cat.txt")
cat_null=$(field cat-to-null 2 "$tmp/cat.txt")
peak10k=$(awk '$1 == 10000 { print $2 }' "$tmp/peaks.txt")
peak1m=$(awk '$1 == 1000000 { print $2 }' "$tmp/peaks.txt")

verdict() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo met; else echo MISSED; fi; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
rate=$(echo "100000 / $v100k * 1000" | bc -l)
naive_rate=$(echo "100000 / $naive * 1000" | bc -l)
printf '100,000 sets: velkran4 %.1f ms (%.0f sets/s), naive port %.1f ms (%.0f sets/s): %sx' \
  "$v100k" "$rate" "$naive" "$naive_rate" "$(ratio "$naive" "$v100k")"
echo "  [>= 1,000,000 sets/s: $(verdict "$rate >= 1000000")]"
printf '1,000 sets:   velkran4 %.3f ms, cat to a file %.3f ms (%sx), to /dev/null %.3f ms (%sx)' \
  "$v1k" "$cat_file" "$(ratio "$v1k" "$cat_file")" "$cat_null" "$(ratio "$v1k" "$cat_null")"
echo "  [<= 2x cat to a file: $(verdict "$v1k <= 2 * $cat_file")]"
printf 'peak memory:  %s KiB at 1,000,000 sets, %s KiB at 10,000: %+d KiB' \
  "$peak1m" "$peak10k" "$((peak1m - peak10k))"
echo "  [within 1024 KiB: $(verdict "$peak1m - $peak10k <= 1024")]"
