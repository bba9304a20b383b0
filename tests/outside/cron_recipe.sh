#!/usr/bin/env bash
# The station's daily lines, met as cron meets them: on a download that is empty, of other
# satellites, in Space-Track's "0 NAME" form or good, the guarded run leaves keps.dat as it was
# unless the download is good, and so does the pipe through --select unless it holds a set.
#
#   cron_recipe.sh PROGRAM EXAMPLES
set -u
prog=$1
examples=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A station folder whose data files hold yesterday's elements, and today's download.
station() {
  rm -rf "$scratch/s"
  mkdir "$scratch/s"
  cp "$examples/velkran4.cfg" "$scratch/s/"
  # Yesterday: the example with every epoch a day earlier (the check digits are not read).
  awk 'NR % 3 == 2 { $0 = substr($0, 1, 20) sprintf("%012.8f", substr($0, 21, 12) - 1) substr($0, 33) } 1' \
    "$examples/elements.txt" > "$scratch/s/yesterday.txt"
  (cd "$scratch/s" && "$prog" yesterday.txt > /dev/null) || { echo "setup failed"; exit 1; }
  cp "$scratch/s/keps.dat" "$scratch/keps.before"
  case $1 in
    empty) : > "$scratch/s/download.txt" ;;
    foreign) sed -n '4,6p;19,21p' "$examples/elements.txt" > "$scratch/s/download.txt" ;;
    zero) sed 's/^\([A-Z]\)/0 \1/' "$examples/elements.txt" > "$scratch/s/download.txt" ;;
    good) cp "$examples/elements.txt" "$scratch/s/download.txt" ;;
  esac
}

expect() {  # WHAT DOWNLOAD REPLACED
  if cmp -s "$scratch/keps.before" "$scratch/s/keps.dat"; then got=kept; else got=replaced; fi
  if [ "$got" != "$3" ]; then
    echo "FAILED: $1 on the $2 download: keps.dat $got, expected $3"
    failures=$((failures + 1))
  else
    echo "ok: $1 on the $2 download: keps.dat $got"
  fi
}

for download in empty foreign zero good; do
  want=kept
  [ $download = good ] && want=replaced
  station $download
  (cd "$scratch/s" && "$prog" --check download.txt > check.log && "$prog" download.txt > run.log)
  # The strict line stops at warnings too: the example's SO-50 has no set, a warning.
  expect "velkran4 --check f && velkran4 f" $download kept
  station $download
  (cd "$scratch/s" && { "$prog" --check download.txt > check.log; [ $? -ne 1 ] && "$prog" download.txt > run.log; })
  expect "velkran4 --check f; [ \$? -ne 1 ] && velkran4 f" $download $want
  station $download
  (cd "$scratch/s" && "$prog" --select download.txt > elements.txt 2> select.log && "$prog" elements.txt > run.log)
  [ $download = zero ] && want=replaced  # --select takes Space-Track's names
  expect "velkran4 --select f > e && velkran4 e" $download $want
done
[ "$failures" -eq 0 ]
