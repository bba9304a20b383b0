#!/usr/bin/env bash
# A station on a real disk that goes read-only, and one that is full.
#
# Read-only: a run is killed between its renames, or after its last one (the set whole, its
# journal and backups still there); the disk is then remounted read-only. The next run leaves
# everything as it is: the first set it cannot make whole (status 1), the second it says is
# whole and that the leftovers go when the folder is writable, then fails to write its own
# set (status 1). Remounted writable, the next run makes the set whole and removes every
# leftover.
#
# Full: a small tmpfs holds the station's old set but not a new one, bigger: the run ends
# with status 1, says on standard error which temporary it could not write, leaves the old set
# byte for byte and nothing else.
#
# Root and loop devices are needed: skipped (77) without them.
#
#   read_only.sh PROGRAM HOOKED EXAMPLES
set -u
prog=$(realpath "$1")
hooked=$(realpath "$2")
examples=$(realpath "$3")

. "$(dirname "$0")/ext4_image.sh"
mounts=("$scratch/disk" "$scratch/full")
attach
loop=$attached
mkdir "$scratch/disk" "$scratch/full"
mount "$loop" "$scratch/disk" || skip "$loop cannot be mounted"
failures=0

# The example's new set, once, in a folder of its own.
mkdir "$scratch/disk/clean"
cp "$examples/velkran4.cfg" "$examples/elements.txt" "$scratch/disk/clean/"
(cd "$scratch/disk/clean" && "$prog" elements.txt > /dev/null) || skip "a plain run fails here"
(cd "$scratch/disk/clean" && cat keps.dat atts.dat rxtx.dat) > "$scratch/new"

# Every name under the station, with the bytes of each.
snapshot() { (cd "$1" && find . -type f | sort | xargs sha256sum); }

# One round: the earlier set, a run killed at `kill`, the disk read-only for a run that must
# end `ro_status` saying `ro_said`, then writable for one that makes the set whole.
round() {
  local how=$1 kill=$2 ro_status=$3 ro_said=$4 st status before left
  st=$scratch/disk/$how
  mkdir "$st"
  cp "$examples/velkran4.cfg" "$examples/elements.txt" "$st/"
  head -n 6 "$examples/elements.txt" > "$st/earlier.txt"
  (cd "$st" && "$prog" earlier.txt > /dev/null) || { echo "$how: the earlier run failed"; return 1; }
  (cd "$st" && VELKRAN4_HOOKS=$kill "$hooked" elements.txt > /dev/null 2>&1)
  ls "$st"/velkran4.*.jnl > /dev/null 2>&1 || { echo "$how: no journal left"; return 1; }
  before=$(snapshot "$st")
  mount -o remount,ro "$scratch/disk" || skip "the disk cannot be remounted read-only"
  (cd "$st" && "$prog" elements.txt > "$scratch/out" 2> "$scratch/err")
  status=$?
  mount -o remount,rw "$scratch/disk" || { echo "$how: the disk cannot be remounted writable"; return 1; }
  if [ "$status" != "$ro_status" ]; then
    echo "$how: the read-only run ended $status: $(cat "$scratch/out" "$scratch/err")"
    return 1
  fi
  if ! grep -qF "$ro_said" "$scratch/out"; then
    echo "$how: the read-only run did not say \"$ro_said\": $(cat "$scratch/out")"
    return 1
  fi
  [ "$(snapshot "$st")" = "$before" ] || { echo "$how: the read-only run changed the folder"; return 1; }
  (cd "$st" && "$prog" elements.txt > "$scratch/out" 2> "$scratch/err")
  status=$?
  if [ "$status" != 0 ] || [ -s "$scratch/err" ]; then
    echo "$how: the writable run ended $status: $(cat "$scratch/out" "$scratch/err")"
    return 1
  fi
  (cd "$st" && cat keps.dat atts.dat rxtx.dat) | cmp -s - "$scratch/new" ||
    { echo "$how: the set is not the new one whole"; return 1; }
  left=$(cd "$st" && ls | grep -vx -e velkran4.cfg -e elements.txt -e earlier.txt \
    -e keps.dat -e atts.dat -e rxtx.dat)
  [ -z "$left" ] || { echo "$how: left $left"; return 1; }
  echo "$how: read-only, status $ro_status and nothing changed; writable, the set whole and nothing left"
}

round between rename@atts.dat:1:SIGKILL 1 \
  "velkran4: an interrupted run left the data files part-replaced, and they cannot be made whole (" ||
  failures=$((failures + 1))
# The journal's removal is the first unlink after the renames.
round after unlink@velkran4.:1:SIGKILL 1 \
  "the data files are whole; the interrupted run's journal, temporaries and backups go when the folder is writable (" ||
  failures=$((failures + 1))

# A full disk: the old set fits, the new one, some forty times bigger, does not.
full_round() {
  local st=$scratch/full status before left
  mount -t tmpfs -o size=64k tmpfs "$st" || { echo "full: no tmpfs can be mounted"; return 1; }
  cp "$examples/velkran4.cfg" "$st/"
  head -n 3 "$examples/elements.txt" > "$st/earlier.txt"
  for _ in $(seq 1 400); do cat "$examples/elements.txt"; done > "$scratch/many.txt"
  (cd "$st" && "$prog" earlier.txt > /dev/null) || { echo "full: the earlier run failed"; return 1; }
  rm "$st/earlier.txt"
  before=$(snapshot "$st")
  (cd "$st" && "$prog" "$scratch/many.txt" > "$scratch/out" 2> "$scratch/err")
  status=$?
  [ "$status" = 1 ] || { echo "full: the run ended $status: $(tail -n 2 "$scratch/out")"; return 1; }
  if ! grep -qx "velkran4: cannot write [a-z]*\.dat\.[0-9]\{7\}\.[0-9][0-9]\.tmp: No space left on device" "$scratch/err"; then
    echo "full: standard error did not name the temporary: $(cat "$scratch/err")"
    return 1
  fi
  [ "$(wc -l < "$scratch/err")" = 1 ] || { echo "full: more than one line: $(cat "$scratch/err")"; return 1; }
  tail -n 1 "$scratch/out" | grep -qx "Can't write [A-Z]*\.DAT file" ||
    { echo "full: no Can't write message: $(tail -n 1 "$scratch/out")"; return 1; }
  [ "$(snapshot "$st")" = "$before" ] || { echo "full: the old set changed, or something was left"; return 1; }
  echo "full: status 1, $(cat "$scratch/err"), the old set as it was and nothing left"
  umount "$st"
}
full_round || failures=$((failures + 1))
[ "$failures" = 0 ]
