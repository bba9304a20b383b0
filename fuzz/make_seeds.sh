#!/usr/bin/env bash
# Makes starting inputs for the three targets from the end-to-end cases (tests/golden/*/in),
# the shipped example and a few of our own, into DIR/<target>/ (default fuzz/build/seeds).
# merge.sh folds what the fuzzers find into corpus/; this is only where a fresh corpus begins.
#
#   make_seeds.sh [DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/build/seeds}
golden=$here/../tests/golden
rm -rf "$out"
mkdir -p "$out/scan_fuzz" "$out/config_fuzz" "$out/run_fuzz" "$out/format_fuzz"

split='@@ELEMENTS@@'
header='VELKRAN4 Configuration File\r\nCopyright Grelmondavistra 1994\r\n'
n=0

# seed TARGET NAME: standard input becomes one input of TARGET.
seed() { cat > "$out/$1/$2"; }

# run_seed NAME FLAGS CFG ELEMENTS: FLAGS is the byte in front (see run_fuzz.cpp).
run_seed() {
  { printf "\\x$2"; cat "$3"; printf '%s' "$split"; cat "$4"; } | seed run_fuzz "$1"
}

lines_of() {
  # Each line of a file, CR and all, as a scanner input of its own.
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    printf '%s' "$line" | seed scan_fuzz "line$n"
  done < "$1"
}

for case_dir in "$golden"/*/; do
  name=$(basename "$case_dir")
  cfg=$case_dir/in/velkran4.cfg
  elements=$case_dir/in/elements.txt
  scratch=
  if [ -x "$case_dir/setup" ] && [ ! -f "$cfg" ]; then
    # Cases that make their configuration in a setup script (it is too big to keep as a file).
    scratch=$(mktemp -d)
    [ -d "$case_dir/in" ] && cp -a "$case_dir/in/." "$scratch/"
    (cd "$scratch" && "$case_dir/setup") >/dev/null 2>&1 || true
    cfg=$scratch/velkran4.cfg
    elements=$scratch/elements.txt
  fi
  if [ -f "$cfg" ] && [ ! -L "$cfg" ]; then
    { printf '\x00'; cat "$cfg"; } | seed config_fuzz "$name"
    lines_of "$cfg"
    if [ -f "$elements" ] && [ ! -L "$elements" ]; then
      run_seed "$name" 00 "$cfg" "$elements"
      lines_of "$elements"
    fi
  fi
  [ -n "$scratch" ] && rm -rf "$scratch"
done

examples=$here/../examples
if [ -f "$examples/velkran4.cfg" ] && [ -f "$examples/elements.txt" ]; then
  { printf '\x00'; cat "$examples/velkran4.cfg"; } | seed config_fuzz example
  run_seed example 00 "$examples/velkran4.cfg" "$examples/elements.txt"
  lines_of "$examples/velkran4.cfg"
  lines_of "$examples/elements.txt"
fi

# Our own: the same good run with its reads and writes in small pieces and with no earlier data
# files, and lines that the scanner must read by its own rules, not the host's.
good=$golden/element_two_records_same_name/in
if [ -d "$good" ]; then
  run_seed pieces_of_1 04 "$good/velkran4.cfg" "$good/elements.txt"
  run_seed pieces_of_79 16 "$good/velkran4.cfg" "$good/elements.txt"
  run_seed no_old_files 02 "$good/velkran4.cfg" "$good/elements.txt"
  { printf '\x03'; cat "$good/velkran4.cfg"; } | seed config_fuzz pieces_of_3
fi
# A record with a number and a name to fill in; -1 and 65537 in the 16-bit fields.
record='%s\r\n%s\r\n1\r\n2\r\n3\r\n4\r\n435.5\r\n29.4\r\n-1\r\n65537\r\n1\r\n'
record+='145.85\r\n0\r\n-1\r\n3\r\n1\r\n--\r\n'
{ printf '\x00'; printf "$header"; printf "$record" 7 AO-07; printf "$record" -4294967289 FO-29
  printf "$record" 100 LONGNAMEOF13C; printf "$record" x 'TWO WORDS'; } | seed config_fuzz numbers
{ printf '\x00'; printf "$header"; for k in $(seq 0 100); do printf "$record" "$k" "S$k"; done; } |
  seed config_fuzz warning
{ printf '\x01'; printf "$record" 7 AO-07; printf "$record" 8 AO-07; printf '%s' "$split"
  printf 'AO-07\r\n1 A1234U 74089B   24264.51782528 -.00000030  00000-0 -12345-4 0  9990\r\n'
  printf '2 A1234 101.8000 250.1234 0011919 104.2000 256.0000 12.53637196  2345\r\n'
  printf 'AO-07\r\n1 07530U 74089B   24264.51782528 -.00000030\r\n2 07530 101.8\r\n'; } |
  seed run_fuzz header_added
for line in '1 A0000U 74089B   08264.5 -.00000030  00000-0 -12345-4 0  9990' \
  '2 07530 101.8000 250.1234 0011919 104.2000 256.0000  2.05877426 12345' \
  '0x10' '1e+x' '-4294967295' '4294967296' '1e400' '-1e-400' '  +.5e-3 unit' '.' '-' \
  '2.2250738585072011e-308' '9007199254740993' 'inf' 'nan' $'\t\v\f 42'; do
  n=$((n + 1))
  printf '%s' "$line" | seed scan_fuzz "own$n"
done

# Reals as the data files show them, exact halves among them (435.0625 at three decimals).
for v in 435.0625 264.51782528 64.5 15.72125391 2.05877426 -0.00002182 0.0006703 29.4 1e300 -0 \
  1e-320 9999999999.5 0.000000005 2.5e-9 6703; do
  printf '%s' "$v" | seed format_fuzz "value_$v"
done
printf '\x00\x00\x00\x00\x00\x00\xf8\x7f' | seed format_fuzz nan_bits
printf '\x00\x00\x00\x00\x00\x00\xf0\xff' | seed format_fuzz minus_infinity_bits

# Identical inputs are worth one.
for target in scan_fuzz config_fuzz run_fuzz format_fuzz; do
  (cd "$out/$target" && md5sum -- * | sort | awk 'seen[$1]++ { print $2 }' | xargs -r rm --)
done
for target in scan_fuzz config_fuzz run_fuzz format_fuzz; do
  echo "$target: $(ls "$out/$target" | wc -l) seeds"
done
