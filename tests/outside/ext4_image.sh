# What the tests on a real ext4 disk share, sourced by them: skip() for what this machine
# cannot give them, $scratch with an ext4 image in it ($scratch/disk.img), attach() to put the
# image on a free loop device (named in $attached), and a clean-up that, whatever ended the
# test, undoes every mount under the folders named in $mounts, lets every attached loop device
# go, and removes $scratch. Root and loop devices are needed: skipped (77) without them.

skip() {
  echo "skipped: $1"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "loop devices and mounts need root"
for tool in losetup mkfs.ext4 mount umount; do
  command -v "$tool" > /dev/null || skip "$tool is not here"
done

scratch=$(mktemp -d)
mounts=()
loops=()
cleanup() {
  for m in "${mounts[@]}"; do
    while umount "$m" 2> /dev/null; do :; done  # a failed round may have left one
  done
  for l in "${loops[@]}"; do losetup -d "$l" 2> /dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT

attach() {
  attached=$(losetup -f --show "$scratch/disk.img" 2> "$scratch/losetup.err") ||
    skip "no loop device can be had: $(cat "$scratch/losetup.err")"
  loops+=("$attached")
}

truncate -s 16M "$scratch/disk.img"
mkfs.ext4 -q -F "$scratch/disk.img" > /dev/null 2>&1 || skip "mkfs.ext4 fails here"
