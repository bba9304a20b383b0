#!/usr/bin/env bash
# A station on a FAT image mounted through FUSE with fusefat, writable ("-o rw+"): a file
# system without hard links, modes or owners. Two runs, the second over the first's set: both
# must end with status 0 and leave the new files in place and nothing else; --check between
# them notes the file system's lack of modes. Skipped (77) where FUSE, fusefat or mkfs.vfat
# cannot be had (scripts/setup.sh --tests installs the two where apt-get can).
#
#   fusefat.sh PROGRAM EXAMPLES
set -u
prog=$(realpath "$1")
examples=$(realpath "$2")

skip() {
  echo "skipped: $1"
  exit 77
}
[ -c /dev/fuse ] || skip "no /dev/fuse here"
for tool in fusefat mkfs.vfat fusermount; do
  command -v "$tool" > /dev/null || skip "$tool is not here (scripts/setup.sh --tests)"
done

scratch=$(mktemp -d)
cleanup() {
  while fusermount -u "$scratch/fat" 2> /dev/null; do :; done
  rm -rf "$scratch"
}
trap cleanup EXIT

truncate -s 8M "$scratch/fat.img"
mkfs.vfat "$scratch/fat.img" > /dev/null 2>&1 || skip "mkfs.vfat fails here"
mkdir "$scratch/fat"
fusefat -o rw+ "$scratch/fat.img" "$scratch/fat" 2> "$scratch/mount.err" ||
  skip "fusefat cannot mount here: $(cat "$scratch/mount.err")"
st=$scratch/fat/st
mkdir "$st" || { echo "no folder can be made on the mount"; exit 1; }
cp "$examples/velkran4.cfg" "$examples/elements.txt" "$st/"
head -n 6 "$examples/elements.txt" > "$st/earlier.txt"

# The sets the example gives, from a run on the scratch folder's own file system.
mkdir "$scratch/clean"
cp "$examples/velkran4.cfg" "$examples/elements.txt" "$st/earlier.txt" "$scratch/clean/"
for set in earlier elements; do
  (cd "$scratch/clean" && "$prog" $set.txt > /dev/null && cat keps.dat atts.dat rxtx.dat) > "$scratch/$set"
done

failures=0
for set in earlier elements; do
  if [ "$set" = elements ]; then
    (cd "$st" && "$prog" --check elements.txt > "$scratch/check" 2>&1)
    if ! grep -q "its file system keeps no modes" "$scratch/check"; then
      echo "--check did not note the file system's lack of modes: $(cat "$scratch/check")"
      failures=$((failures + 1))
    fi
  fi
  (cd "$st" && "$prog" $set.txt > "$scratch/out" 2> "$scratch/err")
  status=$?
  if [ "$status" != 0 ] || [ -s "$scratch/err" ]; then
    echo "$set: ended $status: $(tail -n 2 "$scratch/out") $(cat "$scratch/err")"
    failures=$((failures + 1))
    continue
  fi
  if ! (cd "$st" && cat keps.dat atts.dat rxtx.dat) | cmp -s - "$scratch/$set"; then
    echo "$set: the data files are not the run's"
    failures=$((failures + 1))
  fi
  left=$(cd "$st" && ls | grep -vix -e velkran4.cfg -e elements.txt -e earlier.txt \
    -e keps.dat -e atts.dat -e rxtx.dat)
  [ -z "$left" ] || { echo "$set: left $left"; failures=$((failures + 1)); }
  echo "$set: status 0, the new files in place, nothing left"
done
[ "$failures" = 0 ]
