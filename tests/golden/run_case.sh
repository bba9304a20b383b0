#!/usr/bin/env bash
# Runs velkran4 on one end-to-end case in a fresh directory and compares all it leaves.
#
#   run_case.sh PROGRAM CASE
#
# CASE holds:
#   args     the arguments, one a line (an empty file: none)
#   stdin    optional: what standard input gives (none: /dev/null)
#   in/      the files the run starts with, copied into the fresh directory
#   setup    optional: run there before the program (links, modes, directories git cannot hold)
#   out/     every file the run writes or changes, byte for byte; a file of in/ not named here
#            must be left as it was, and no other file may be left
#   stdout   what the program prints
#   status   its exit status
#   check    optional: run there after the comparison, for what bytes cannot show
set -u
prog=$1
case_dir=$(cd "$2" && pwd)
name=$(basename "$case_dir")
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
work=$scratch/work
mkdir "$work"
failures=0

fail() {
  echo "$name: $*"
  failures=$((failures + 1))
}

# Names the first line where two files differ and shows both sides with CR and LF visible.
compare_file() {
  local what=$1 expected=$2 actual=$3
  if cmp -s "$expected" "$actual"; then return; fi
  local byte line
  byte=$(cmp "$expected" "$actual" 2>/dev/null | sed -n 's/.* byte \([0-9]*\).*/\1/p')
  if [ -n "$byte" ]; then
    line=$(head -c "$byte" "$expected" | tr -cd '\n' | wc -c)
    line=$((line + 1))
  else
    line=$(($(wc -l < "$(ls -S "$expected" "$actual" | tail -n 1)") + 1))
  fi
  fail "$what differs at line $line"
  echo "  expected: $(sed -n "${line}p" "$expected" | cat -A)"
  echo "  actual:   $(sed -n "${line}p" "$actual" | cat -A)"
}

if [ -d "$case_dir/in" ]; then cp -a "$case_dir/in/." "$work/"; fi
if [ -x "$case_dir/setup" ]; then (cd "$work" && "$case_dir/setup") || fail "setup failed"; fi

args=()
if [ -f "$case_dir/args" ]; then mapfile -t args < "$case_dir/args"; fi
stdin=/dev/null
if [ -f "$case_dir/stdin" ]; then stdin=$case_dir/stdin; fi

(cd "$work" && exec "$prog" "${args[@]}") < "$stdin" > "$scratch/stdout" 2> "$scratch/stderr"
status=$?

expected_status=$(cat "$case_dir/status")
[ "$status" = "$expected_status" ] || fail "status $status, expected $expected_status"
compare_file stdout "$case_dir/stdout" "$scratch/stdout"
[ -s "$scratch/stderr" ] && fail "wrote to standard error: $(head -c 300 "$scratch/stderr")"

# Every file left must be expected: from out/, or else unchanged from in/.
(cd "$work" && find . ! -type d | sort) > "$scratch/left"
{
  [ -d "$case_dir/out" ] && (cd "$case_dir/out" && find . ! -type d)
  [ -d "$case_dir/in" ] && (cd "$case_dir/in" && find . ! -type d)
} | sort -u > "$scratch/expected"
while read -r f; do
  if [ -e "$case_dir/out/$f" ]; then
    compare_file "${f#./}" "$case_dir/out/$f" "$work/$f"
  elif [ -e "$case_dir/in/$f" ] || [ -L "$case_dir/in/$f" ]; then
    cmp -s "$case_dir/in/$f" "$work/$f" || compare_file "${f#./} (changed)" "$case_dir/in/$f" "$work/$f"
  else
    fail "left a file it should not have: ${f#./}"
  fi
done < "$scratch/left"
comm -23 "$scratch/expected" "$scratch/left" | while read -r f; do
  echo "$name: missing file ${f#./}"
done | grep . && failures=$((failures + 1))

if [ -x "$case_dir/check" ]; then (cd "$work" && "$case_dir/check") || fail "check failed"; fi

[ "$failures" -eq 0 ]
