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
#   out/     every file the run writes or changes, byte for byte; a file the run starts with
#            (from in/ or setup) not named here must be left as it was, and no other file may
#            be left
#   stdout   what the program prints; the folder it runs in, where it names it, as @WORK@
#   stderr   optional: what it prints on standard error (none: nothing)
#   status   its exit status
#   check    optional: run there after the comparison, for what bytes cannot show
#   umask    optional: the umask the program runs with (none: 022)
#   today    optional: the date, YYYY-MM-DD, that --check takes for today (SOURCE_DATE_EPOCH)
#   user     optional: the user the program runs as, for cases that need a permission to be
#            missing (root writes through any); setup and check find it in $RUN_USER. Such a
#            case passes with a note, unrun, where the runner is not root or lacks setpriv.
#   windows  optional: why the case cannot be run as it stands on Windows (a mode, a link, a
#            second spelling of a name); there it is then skipped with that reason
# A symbolic link, of out/ or of the start, must be left a link to the same place; the file it
# leads to is compared in its own right. The program gets 60 seconds: a hang fails the case.
#
# For the Windows program, VELKRAN4_EMULATOR names what runs it (wine), and VELKRAN4_SYSTEM is
# "Windows": its standard output ends each line with CR LF, and a case skipped there exits 77.
set -u
prog=$1
case_dir=$(cd "$2" && pwd)
name=$(basename "$case_dir")
windows=false
[ "${VELKRAN4_SYSTEM:-}" = Windows ] && windows=true
emulator=()
[ -n "${VELKRAN4_EMULATOR:-}" ] && emulator=("$VELKRAN4_EMULATOR")
if $windows && [ -f "$case_dir/windows" ]; then
  echo "$name: skipped on Windows: $(cat "$case_dir/windows")"
  exit 77
fi
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
work=$scratch/work
mkdir "$work"
failures=0

runas=()
if [ -f "$case_dir/user" ]; then
  RUN_USER=$(cat "$case_dir/user")
  export RUN_USER
  if [ "$(id -u)" -ne 0 ] || ! command -v setpriv > /dev/null ||
     ! id -u "$RUN_USER" > /dev/null 2>&1; then
    echo "$name: skipped: running as $RUN_USER needs root, setpriv and that user"
    exit 0
  fi
  runas=(setpriv "--reuid=$(id -u "$RUN_USER")" "--regid=$(id -g "$RUN_USER")" --clear-groups)
  chmod 711 "$scratch"  # mktemp made it 0700: the user must reach the work directory
  if ! "${runas[@]}" test -x "$prog"; then
    echo "$name: skipped: $RUN_USER cannot run $prog"
    exit 0
  fi
fi
limit=()
if command -v timeout > /dev/null; then limit=(timeout -k 5 60); fi

fail() {
  echo "$name: $*"
  failures=$((failures + 1))
}

# A link must stay a link to the same place, and a file must not become one.
compare_entry() {
  local what=$1 expected=$2 actual=$3
  if [ -L "$expected" ] && [ -L "$actual" ]; then
    local want got
    want=$(readlink "$expected")
    got=$(readlink "$actual")
    [ "$want" = "$got" ] || fail "$what links to $got, expected $want"
  elif [ -L "$expected" ]; then
    fail "$what is no longer a symbolic link"
  elif [ -L "$actual" ]; then
    fail "$what became a symbolic link"
  else
    compare_file "$what" "$expected" "$actual"
  fi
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
start=$scratch/start
cp -a "$work" "$start"

args=()
if [ -f "$case_dir/args" ]; then mapfile -t args < "$case_dir/args"; fi
stdin=/dev/null
if [ -f "$case_dir/stdin" ]; then stdin=$case_dir/stdin; fi
mask=022
if [ -f "$case_dir/umask" ]; then mask=$(cat "$case_dir/umask"); fi
unset SOURCE_DATE_EPOCH
if [ -f "$case_dir/today" ]; then
  SOURCE_DATE_EPOCH=$(date -u -d "$(cat "$case_dir/today")" +%s)
  export SOURCE_DATE_EPOCH
fi

(cd "$work" && umask "$mask" && exec "${limit[@]}" "${runas[@]}" "${emulator[@]}" "$prog" "${args[@]}") \
  < "$stdin" > "$scratch/stdout" 2> "$scratch/stderr"
status=$?
# The folder the program ran in, where it names it, stands as @WORK@ in the expected output.
# Under Wine it is Z:\tmp\..., written as Windows writes it.
winwork="Z:$(printf '%s' "$work" | tr / '\\')"
for out in stdout stderr; do
  perl -pi -e 'BEGIN { ($w, $z) = splice @ARGV, 0, 2 } s/\Q$w\E/\@WORK\@/g; s/\Q$z\E/\@WORK\@/g' \
    "$work" "$winwork" "$scratch/$out"
done
[ ${#limit[@]} -gt 0 ] && [ "$status" = 124 ] && fail "still running after 60 seconds"

expected_status=$(cat "$case_dir/status")
[ "$status" = "$expected_status" ] || fail "status $status, expected $expected_status"
# What the case expects on standard output or error; on Windows its lines end with CR LF.
expected() {
  if $windows; then
    perl -pe 's/\n/\r\n/' "$case_dir/$1" > "$scratch/expected_$1"
    echo "$scratch/expected_$1"
  else
    echo "$case_dir/$1"
  fi
}
compare_file stdout "$(expected stdout)" "$scratch/stdout"
if [ -f "$case_dir/stderr" ]; then
  compare_file stderr "$(expected stderr)" "$scratch/stderr"
elif [ -s "$scratch/stderr" ]; then
  fail "wrote to standard error: $(head -c 300 "$scratch/stderr")"
fi

# Every file left must be expected: from out/, or else unchanged from the start.
(cd "$work" && find . ! -type d | sort) > "$scratch/left"
{
  [ -d "$case_dir/out" ] && (cd "$case_dir/out" && find . ! -type d)
  (cd "$start" && find . ! -type d)
} | sort -u > "$scratch/expected"
while read -r f; do
  if [ -e "$case_dir/out/$f" ] || [ -L "$case_dir/out/$f" ]; then
    compare_entry "${f#./}" "$case_dir/out/$f" "$work/$f"
  elif [ -e "$start/$f" ] || [ -L "$start/$f" ]; then
    compare_entry "${f#./} (changed)" "$start/$f" "$work/$f"
  else
    fail "left a file it should not have: ${f#./}"
  fi
done < "$scratch/left"
comm -23 "$scratch/expected" "$scratch/left" | while read -r f; do
  echo "$name: missing file ${f#./}"
done | grep . && failures=$((failures + 1))

if [ -x "$case_dir/check" ]; then (cd "$work" && "$case_dir/check") || fail "check failed"; fi

[ "$failures" -eq 0 ]
