#!/usr/bin/env bash
# velkran4 --select on XML whose constructs run over many lines: BYTES (default a megabyte) of
# a comment, a CDATA section, an instruction, an attribute's value, a tag of one attribute a
# line, and the comment behind a document type declaration (expat's path), each beside BYTES of
# ordinary OMM XML, whose time each must stay within 3 times of; and the peak memory of BLANK
# bytes of line ends between two objects (default 256 MB) against that of BYTES of them.
#
#   bench/xml.sh                 RUNS=7 rounds
#   BYTES=4000000 bench/xml.sh   larger constructs
#   BUILD=dir bench/xml.sh       another build folder (default: build-bench-release)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$repo/build-bench-release}
runs=${RUNS:-7}
bytes=${BYTES:-1000000}
blank=${BLANK:-256000000}
. "$repo/bench/common.sh"
build_bench velkran4 measure
prog=$build/src/velkran4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/small" "$tmp/big"
python3 "$repo/bench/gen_constructs.py" "$bytes" "$tmp/small"
python3 "$repo/bench/gen_constructs.py" "$blank" "$tmp/big" blank
field() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$3"; }

echo "velkran4 --select on XML constructs of $bytes bytes, $commit, median of $runs"
printf '%-16s %10s %10s %10s\n' construct ms "x plain" "peak KiB"
"$build/bench/measure" "$runs" "$tmp/small" plain /dev/null "$prog" --select plain.xml \
  >"$tmp/plain.txt" 2>/dev/null
plain_ms=$(field plain 2 "$tmp/plain.txt")
printf '%-16s %10s %10s %10s\n' plain "$plain_ms" 1 "$(field plain 5 "$tmp/plain.txt")"
status=0
for c in comment cdata instruction value attributes doctype_comment; do
  "$build/bench/measure" "$runs" "$tmp/small" "$c" /dev/null "$prog" --select "$c.xml" \
    >"$tmp/$c.txt" 2>/dev/null
  ms=$(field "$c" 2 "$tmp/$c.txt")
  ratio=$(echo "$ms / $plain_ms" | bc -l)
  verdict=met
  [ "$(echo "$ratio <= 3" | bc -l)" = 1 ] || { verdict=MISSED; status=1; }
  printf '%-16s %10s %10.2f %10s  within 3 times: %s\n' "$c" "$ms" "$ratio" \
    "$(field "$c" 5 "$tmp/$c.txt")" "$verdict"
done
for size in small big; do
  "$build/bench/measure" 1 "$tmp/$size" blank /dev/null "$prog" --select blank.xml \
    >"$tmp/blank-$size.txt" 2>/dev/null
done
small_kib=$(field blank 5 "$tmp/blank-small.txt")
big_kib=$(field blank 5 "$tmp/blank-big.txt")
verdict=met
[ "$big_kib" -le $((small_kib + 512)) ] || { verdict=MISSED; status=1; }
echo "line ends between two objects: $bytes bytes $small_kib KiB, $blank bytes $big_kib KiB:" \
  "within 512 KiB: $verdict"
exit $status
