#!/usr/bin/env bash
# The Windows program met from outside, under Wine, where SIGINT reaches it as Ctrl-C and
# SIGTERM ends it as TerminateProcess does (no handler runs):
#   windows_events.sh PROGRAM HOOKED EXAMPLES PAUSE_CASE WITHOUT_HANDLES
# Each case runs in a station folder of its own that holds the example and old data files,
# and checks what the folder holds after: the old files and nothing else, or the new ones.
# velkran4-hooked stops at a chosen call (see hooked_main.cpp), says so on standard error, and
# goes on once the file VELKRAN4_HOOKS_GO names exists; from its stop on, it says "event" on
# standard error as a console event reaches it, before the program's own handler takes it.
set -u
prog=$1
hooked=$2
examples=$3
pause_case=$4
without_handles=$5
here=$(cd "$(dirname "$0")" && pwd)
wine=${VELKRAN4_EMULATOR:-wine}
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "$case: $*"
  failures=$((failures + 1))
}
kCtrlC=58  # STATUS_CONTROL_C_EXIT, 0xC000013A, as a POSIX parent sees it

# A station folder with the example's inputs and old data files.
station() {
  local d=$scratch/$1
  mkdir -p "$d"
  cp "$examples/elements.txt" "$examples/velkran4.cfg" "$d/"
  for f in keps.dat atts.dat rxtx.dat; do printf 'old %s\r\n' "$f" > "$d/$f"; done
  echo "$d"
}

# The names in a folder, one a line.
listing() { (cd "$1" && ls -A | sort); }

expect_old() {
  local d=$1
  for f in keps.dat atts.dat rxtx.dat; do
    [ "$(cat "$d/$f")" = "$(printf 'old %s\r' "$f")" ] || fail "$f is not the old one"
  done
  [ "$(listing "$d" | grep -v -x -e out -e err)" = "$(listing "$ref_start")" ] ||
    fail "left: $(listing "$d" | tr '\n' ' ')"
}

expect_new() {
  local d=$1
  for f in keps.dat atts.dat rxtx.dat; do
    cmp -s "$d/$f" "$ref/$f" || fail "$f is not the new one"
  done
  [ "$(listing "$d" | grep -v -x -e out -e err)" = "$(listing "$ref_start")" ] ||
    fail "left: $(listing "$d" | tr '\n' ' ')"
}

# Starts velkran4-hooked in folder $1 with hooks $2 and waits until it has stopped; its pid is
# then in $pid.
start_stopped() {
  local d=$1 hooks=$2
  (cd "$d" && VELKRAN4_HOOKS=$hooks VELKRAN4_HOOKS_GO=$d.go exec "$wine" "$hooked" elements.txt \
    > out 2> err) &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 400); do
    grep -q stopped "$d/err" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "did not stop at $hooks"
  return 1
}

# Sends Ctrl-C to the stopped run in folder $1 (process $pid) and waits until it has come.
ctrl_c() {
  local d=$1
  kill -INT "$pid"
  for _ in $(seq 400); do
    grep -q '^event' "$d/err" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "Ctrl-C did not reach the run"
}

# The status of process $1, which must end within 20 s.
status_of() {
  local p=$1
  for _ in $(seq 400); do
    kill -0 "$p" 2>/dev/null || break
    sleep 0.05
  done
  wait "$p"
}

# What a run makes of the example, and the names a station folder holds.
ref=$scratch/reference
mkdir "$ref"
cp "$examples/elements.txt" "$examples/velkran4.cfg" "$ref/"
(cd "$ref" && "$wine" "$prog" elements.txt > out 2> err)
ref_start=$(station start)

# Ctrl-C before the commit: the temporaries go, the old files stay.
for point in open@keps.dat:1 write@keps.dat:1 open@rxtx.dat:1 fdatasync@rxtx.dat:1; do
  case="Ctrl-C at $point"
  d=$(station "ctrl-c-${point//[@:]/-}")
  start_stopped "$d" "$point:stop" || continue
  ctrl_c "$d"
  touch "$d.go"
  status_of "$pid"
  s=$?
  [ "$s" = "$kCtrlC" ] || fail "status $s, expected $kCtrlC"
  expect_old "$d"
done

# Ctrl-C once the files are being put in place: the run completes and says so.
case="Ctrl-C at the first rename"
d=$(station ctrl-c-rename)
if start_stopped "$d" "rename@keps.dat:1:stop"; then
  ctrl_c "$d"
  touch "$d.go"
  status_of "$pid"
  s=$?
  [ "$s" = 0 ] || fail "status $s, expected 0"
  grep -q "RXTX.DAT has been successfully created" "$d/out" || fail "no completion message"
  expect_new "$d"
fi

# Ended with no handler run: the temporaries stay, and the next run removes them.
case="ended at once, then run again"
d=$(station terminated)
if start_stopped "$d" "fdatasync@rxtx.dat:1:stop"; then
  kill -TERM "$pid"
  status_of "$pid"
  listing "$d" | grep -q '\.tmp$' || fail "no temporary was left to clear"
  (cd "$d" && "$wine" "$prog" elements.txt > out 2> err)
  s=$?
  [ "$s" = 0 ] || fail "status $s, expected 0"
  expect_new "$d"
fi

# One run at a time in a folder: the second waits for the first's lock, and says so, whatever
# became of velkran4.cfg meanwhile (an editor's save renames a new file over it).
for how in kept renamed-over removed-and-written; do
  case="two runs at once, velkran4.cfg $how"
  d=$(station "two-runs-$how")
  start_stopped "$d" "open@keps.dat:1:stop" || continue
  first=$pid
  case $how in
    renamed-over) cp "$d/velkran4.cfg" "$d/saved.cfg" && mv "$d/saved.cfg" "$d/velkran4.cfg" ;;
    removed-and-written) cp "$d/velkran4.cfg" "$scratch/cfg" && rm "$d/velkran4.cfg" &&
      cp "$scratch/cfg" "$d/velkran4.cfg" ;;
  esac
  (cd "$d" && exec "$wine" "$prog" elements.txt > out2 2> err2) &
  second=$!
  pids+=("$second")
  sleep 2
  kill -0 "$second" 2>/dev/null || fail "the second run did not wait"
  grep -q "waiting for another run in this folder to finish" "$d/err2" ||
    fail "the second run did not say it waits: $(cat "$d/err2")"
  touch "$d.go"
  status_of "$first"
  s1=$?
  status_of "$second"
  s2=$?
  [ "$s1/$s2" = 0/0 ] || fail "statuses $s1 and $s2, expected 0 and 0"
  rm -f "$d/out2" "$d/err2"
  expect_new "$d"
done

# A name the system's code page cannot hold: the folder and the element file.
case="a Unicode name"
d=$(station "станция №1")
mv "$d/elements.txt" "$d/элементы №1.txt"
(cd "$d" && "$wine" "$prog" "элементы №1.txt" > out 2> err)
s=$?
[ "$s" = 0 ] || fail "status $s, expected 0: $(cat "$d/out" "$d/err")"
mv "$d/элементы №1.txt" "$d/elements.txt"
expect_new "$d"

# Started without standard handles (Wine gives a program handles of its own for closed
# descriptors, so a launcher starts it with none): no data file takes their place.
case="no standard handles"
d=$(station no-handles)
(cd "$d" && "$wine" "$without_handles" "$prog" elements.txt > out 2> err)
s=$?
[ "$s" = 0 ] || fail "status $s, expected 0"
expect_new "$d"

# A rename that fails puts back those made before it.
case="a failed rename"
d=$(station failed-rename)
(cd "$d" && VELKRAN4_HOOKS=rename@rxtx.dat:1:EACCES "$wine" "$hooked" elements.txt > out 2> err)
s=$?
[ "$s" = 1 ] || fail "status $s, expected 1"
tail -n 1 "$d/out" | grep -q "Can't write RXTX.DAT file" || fail "said: $(tail -n 1 "$d/out")"
expect_old "$d"

# A data file that is a link to a file on another file system: the name is replaced, and a
# run that fails leaves the file the link leads to as it was.
case="a link to another file system"
d=$(station link-elsewhere)
elsewhere=$(mktemp -p /dev/shm velkran4-link.XXXXXX)
printf 'old elsewhere\r\n' > "$elsewhere"
ln -sf "$elsewhere" "$d/keps.dat"
head -c 700 "$d/elements.txt" > "$d/cut.txt"
(cd "$d" && "$wine" "$prog" cut.txt > out 2> err)
s=$?
[ "$s" = 255 ] || fail "status $s, expected 255"
[ "$(cat "$elsewhere")" = "$(printf 'old elsewhere\r')" ] || fail "the linked file was written"
listing "$d" | grep -q '\.tmp$' && fail "left: $(listing "$d" | tr '\n' ' ')"
rm -f "$elsewhere"

# A read-only data file (the attribute, as Wine shows a file without write permission).
case="a read-only data file"
d=$(station read-only)
chmod 0444 "$d/atts.dat"
(cd "$d" && "$wine" "$prog" elements.txt > out 2> err)
s=$?
[ "$s" = 1 ] || fail "status $s, expected 1"
tail -n 1 "$d/out" | grep -q "Can't write ATTS.DAT file" || fail "said: $(tail -n 1 "$d/out")"
expect_old "$d"

# The key pause on a console (Wine makes one of a terminal): a key goes on, Ctrl-C cancels.
for key in x ctrl-c; do
  case="the key pause, then $key"
  d=$scratch/pause-$key
  mkdir "$d"
  cp -a "$pause_case/in/." "$d/"
  (cd "$d" && "$pause_case/setup")
  (cd "$d" && python3 "$here/on_terminal.py" "$key" "$wine" "$prog" elements.txt > /dev/null)
  s=$?
  if [ "$key" = x ]; then
    [ "$s" = 0 ] || fail "status $s, expected 0"
    for f in keps.dat atts.dat rxtx.dat; do
      cmp -s "$d/$f" "$pause_case/out/$f" || fail "$f is not the new one"
    done
  else
    [ "$s" = "$kCtrlC" ] || fail "status $s, expected $kCtrlC"
    [ "$(listing "$d" | tr '\n' ' ')" = "elements.txt velkran4.cfg " ] ||
      fail "left: $(listing "$d" | tr '\n' ' ')"
  fi
done

[ "$failures" -eq 0 ] && echo "all cases passed"
[ "$failures" -eq 0 ]
