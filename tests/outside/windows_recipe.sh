#!/usr/bin/env bash
# The README's .bat for the Task Scheduler, taken from the README as it stands, run by Wine's
# cmd as the scheduler runs it: with velkran4.exe copied into the station folder, and with it in
# a folder of its own on the path (WINEPATH stands for the user's Path). On a good download the
# data files are written as the two steps write them by hand; on an empty one the .bat ends 1
# and the data files stay as they were.
#   windows_recipe.sh PROGRAM README STATION
# STATION holds velkran4.cfg and gp.csv, a good download for it.
set -u
prog=$(realpath "$1")
readme=$2
station_in=$3
wine=${VELKRAN4_EMULATOR:-wine}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "$case: $*"
  failures=$((failures + 1))
}
windows_name() { printf 'Z:%s' "$1" | tr / '\\'; }

# The block after the line that introduces it, between its fences.
awk '/a `\.bat` file for the Task Scheduler/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" > "$scratch/recipe.bat"
if ! grep -q '^velkran4 ' "$scratch/recipe.bat" || ! grep -q 'C:\\Station' "$scratch/recipe.bat"; then
  echo "the README's .bat was not found, or names no velkran4 and no C:\\Station:"
  cat "$scratch/recipe.bat"
  exit 1
fi

# What the two steps write when run by hand.
ref=$scratch/reference
mkdir "$ref"
cp "$station_in/velkran4.cfg" "$station_in/gp.csv" "$ref/"
(cd "$ref" && "$wine" "$prog" --select gp.csv > elements.txt 2> /dev/null &&
  "$wine" "$prog" elements.txt > /dev/null) || { echo "the reference run failed"; exit 1; }

for install in copied on-path; do
  for download in good empty; do
    case="$install, $download download"
    d=$scratch/$install-$download/Station
    mkdir -p "$d"
    cp "$station_in/velkran4.cfg" "$d/"
    if [ "$download" = good ]; then cp "$station_in/gp.csv" "$d/"; else : > "$d/gp.csv"; fi
    for f in keps.dat atts.dat rxtx.dat; do printf 'old %s\r\n' "$f" > "$d/$f"; done
    path=()
    if [ "$install" = copied ]; then
      cp "$prog" "$d/velkran4.exe"
    else
      mkdir "$scratch/$install-$download/velkran4"
      cp "$prog" "$scratch/$install-$download/velkran4/velkran4.exe"
      path=(env "WINEPATH=$(windows_name "$scratch/$install-$download/velkran4")")
    fi
    # The station's folder in place of C:\Station, the lines ended as Windows ends them.
    station=$(windows_name "$d")
    perl -pe 'BEGIN { $s = shift } s/C:\\Station/$s/g; s/\r?\n/\r\n/' "$station" \
      "$scratch/recipe.bat" > "$scratch/$install-$download/station.bat"
    (cd "$scratch" && "${path[@]}" "$wine" cmd /c \
      "$(windows_name "$scratch/$install-$download/station.bat")" > "$d.out" 2> "$d.err" < /dev/null)
    s=$?
    if [ "$download" = good ]; then
      [ "$s" = 0 ] || fail "status $s, expected 0: $(cat "$d.out" "$d.err")"
      for f in keps.dat atts.dat rxtx.dat; do
        cmp -s "$d/$f" "$ref/$f" || fail "$f is not what the steps by hand write"
      done
    else
      [ "$s" = 1 ] || fail "status $s, expected 1: $(cat "$d.out" "$d.err")"
      for f in keps.dat atts.dat rxtx.dat; do
        [ "$(cat "$d/$f")" = "$(printf 'old %s\r' "$f")" ] || fail "$f is not the old one"
      done
    fi
  done
done

[ "$failures" -eq 0 ] && echo "all cases passed"
[ "$failures" -eq 0 ]
