#!/usr/bin/env bash
# A run killed between its renames on a real ext4 disk, which then comes back under another
# loop device, so another device number, and is mounted elsewhere, as a USB disk that was sdb
# comes back as sdc: the next run must know the journal for its station's own, and leave the
# set whole and nothing of it behind. At a plain station, and at one whose keps.dat and
# atts.dat are links into a shared folder. Root and loop devices are needed: skipped (77)
# without them.
#
#   moved_disk.sh PROGRAM HOOKED EXAMPLES
set -u
prog=$(realpath "$1")
hooked=$(realpath "$2")
examples=$(realpath "$3")

. "$(dirname "$0")/ext4_image.sh"
mounts=("$scratch/a" "$scratch/b")
failures=0

# One round: a station made on a freshly attached disk, its run killed at its second rename,
# the disk attached again under another device and mounted elsewhere, and a run that fails on
# a broken element file, which must still have made the set whole first.
round() {
  local how=$1 first second before after st status left
  attach
  first=$attached
  mkdir -p "$scratch/a" "$scratch/b"
  mount "$first" "$scratch/a" || skip "$first cannot be mounted"
  rm -rf "$scratch/a/st" "$scratch/a/shared"
  mkdir "$scratch/a/st" "$scratch/a/shared"
  st=$scratch/a/st
  cp "$examples/velkran4.cfg" "$st/"
  cp "$examples/elements.txt" "$st/elements.txt"
  head -n 6 "$examples/elements.txt" > "$st/earlier.txt"
  sed '2s/^1 /x /' "$examples/elements.txt" > "$st/bad.txt"
  if [ "$how" = shared ]; then
    ln -s ../shared/keps.dat "$st/keps.dat"
    ln -s ../shared/atts.dat "$st/atts.dat"
  fi
  (cd "$st" && "$prog" elements.txt > /dev/null) || { echo "$how: the first run failed"; return 1; }
  (cd "$st" && cat keps.dat atts.dat rxtx.dat) > "$scratch/new"
  (cd "$st" && "$prog" earlier.txt > /dev/null) || { echo "$how: the earlier run failed"; return 1; }
  (cd "$st" && VELKRAN4_HOOKS=rename@atts.dat:1:SIGKILL "$hooked" elements.txt > /dev/null)
  ls "$st"/velkran4.*.jnl > /dev/null 2>&1 || { echo "$how: no journal left to recover"; return 1; }
  before=$(stat -c %d "$st")
  umount "$scratch/a"
  attach  # the first is still attached: this one is another
  second=$attached
  losetup -d "$first"
  mount "$second" "$scratch/b" || skip "$second cannot be mounted"
  st=$scratch/b/st
  after=$(stat -c %d "$st")
  if [ "$before" = "$after" ]; then
    echo "$how: the device number stayed $before: nothing shown"
    return 1
  fi
  (cd "$st" && "$prog" bad.txt > "$scratch/out" 2> "$scratch/err")
  status=$?
  [ "$status" = 255 ] || { echo "$how: the next run ended $status: $(cat "$scratch/out")"; return 1; }
  if ! grep -qx "velkran4: an interrupted run's data files were put in place" "$scratch/out"; then
    echo "$how: the next run did not say it put the set in place: $(cat "$scratch/out")"
    return 1
  fi
  if ! (cd "$st" && cat keps.dat atts.dat rxtx.dat) | cmp -s - "$scratch/new"; then
    echo "$how: the set is not the new one whole"
    return 1
  fi
  left=$(find "$scratch/b" -name '*.tmp' -o -name 'velkran4.*.jnl')
  [ -z "$left" ] || { echo "$how: left $left"; return 1; }
  umount "$scratch/b"
  losetup -d "$second"
  echo "$how: the set made whole on the disk back under another device ($before, then $after)"
}

round plain || failures=$((failures + 1))
round shared || failures=$((failures + 1))
[ "$failures" = 0 ]
