#!/usr/bin/env bash
# A download of more lines than a 32-bit count holds, through a pipe: 2^31 + 10 blank lines,
# then a damaged set, whose note must name its line as it is, 2147483659.
#
#   long_download.sh PROGRAM CONFIGURATION
set -u
prog=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$2" "$scratch/velkran4.cfg"
cd "$scratch"
said=$({
  head -c 2147483658 /dev/zero | tr '\0' '\n'
  printf 'AO-07\n1 07530U 74089B   24301.54812734 -.00000027  00000-0  12346-3 0  9931\n'
  printf '2 07530 101.9786 281.4713 0012172 115.3468 244.8944 12.53693416 29529\n'
} | "$prog" --select - 2>&1 >/dev/null)
first=$(printf '%s\n' "$said" | head -n 1)
expected='velkran4: standard input:2147483659: "AO-07" dropped: line 1'"'"'s check digit is 1, but its columns give 0'
if [ "$first" != "$expected" ]; then
  echo "long_download: said: $first"
  echo "long_download: not:  $expected"
  exit 1
fi
echo "long_download: line 2147483659 named as it is"
