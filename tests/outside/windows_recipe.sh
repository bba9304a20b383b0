#!/usr/bin/env bash
# The daily .bat for the Task Scheduler, examples/daily.bat (which GUIDE.md and the man page
# quote), run by Wine's cmd as the scheduler runs it, against a provider on 127.0.0.1
# (gp_server.py): a good download, the same gzipped, CelesTrak's "not updated" 403 and "No GP data
# found" 404, a download cut short and an empty one. On each refused day gp.csv, elements.txt and
# the data files stay as they were, byte for byte; on a good one they are what the steps by hand
# write; a run that fails gives the .bat its status. A gp.csv under 2 hours old is downloaded
# anew: cmd cannot tell a file's age in hours, and the .bat does not try. The program is copied into the station folder, with the .bat's own defaults of folder
# and URL set to the test's (which tests their quoting: the URL holds a "&"), or in a folder of
# its own on the path (WINEPATH stands for the user's Path), with VELKRAN4_STATION and
# VELKRAN4_URL set in the environment.
#
# What Wine cannot test: Windows' own curl.exe, which Wine has not. CURL is a stand-in built for
# the test (tests/outside/curl_standin.cpp: the .bat's options through WinINet, with curl's
# statuses), so that the .bat's steps are tested but not the real curl's handling of the replies;
# tests/outside/daily_recipe.sh meets those with the real curl. Nor the Task Scheduler itself:
# cmd /c starts the .bat as it does.
#   windows_recipe.sh PROGRAM RECIPE STATION CURL
# STATION holds velkran4.cfg and gp.csv, a good CSV download for it.
set -u
prog=$(realpath "$1")
recipe=$2
station_in=$3
curl=$(realpath "$4")
here=$(dirname "$0")
wine=${VELKRAN4_EMULATOR:-wine}
command -v python3 > /dev/null || { echo "skipped: no python3 on the path"; exit 77; }
scratch=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2> /dev/null; rm -rf "$scratch"' EXIT
. "$here/provider_days.sh"
failures=0
fail() {
  echo "FAILED: $case: $*"
  failures=$((failures + 1))
}
windows_name() { printf 'Z:%s' "$1" | tr / '\\'; }

if ! grep -q '^velkran4 ' "$recipe" || ! grep -q 'C:\\Station' "$recipe" ||
   ! grep -q 'https://celestrak.org/' "$recipe"; then
  echo "$recipe names no velkran4, no C:\\Station or no CelesTrak URL"
  exit 1
fi

start_provider
mkdir "$scratch/curl"
cp "$curl" "$scratch/curl/curl.exe"

# The two days' files as the steps by hand write them: yesterday's download lacks UO-11.
make_days "$wine" "$prog"

# INSTALL, REPLY: where the program is, what the provider answers; AGE: how old the station's
# gp.csv, yesterday's, is ("none": the station folder named does not exist; "folder": a day, and
# keps.dat is a folder, so that the run fails); then the status, the day gp.csv, the element
# file and the data files are of after the run, and the requests the provider saw.
cases='
copied   good         1-day   0  today      today      today      1
on-path  good         1-day   0  today      today      today      1
on-path  gzip         1-day   0  today      today      today      1
on-path  not-updated  1-day   1  yesterday  yesterday  yesterday  1
on-path  no-data      1-day   1  yesterday  yesterday  yesterday  1
on-path  cut-short    1-day   1  yesterday  yesterday  yesterday  1
on-path  empty        1-day   1  yesterday  yesterday  yesterday  1
on-path  good         1-hour  0  today      today      today      1
on-path  good         folder  1  today      today      yesterday  1
on-path  good         none    1  -          -          -          0
'
n=0
while read -r install reply age status gp elements data requests; do
  [ -n "$install" ] || continue
  n=$((n + 1))
  before=$failures
  case="$install, $reply reply, yesterday's gp.csv ${age/-/ } old"
  [ "$age" = none ] && case="$install, $reply reply, the station folder named missing"
  [ "$age" = folder ] && case="$install, $reply reply, keps.dat a folder"
  top=$scratch/$n
  d=$top/Station
  url="http://127.0.0.1:$port/$reply/NORAD/elements/gp.php?GROUP=amateur&FORMAT=csv"
  mkdir -p "$d"
  if [ "$age" != none ]; then
    for f in $files velkran4.cfg; do cp "$scratch/yesterday/$f" "$d/"; done
    old=${age/folder/1-day}
    touch -d "${old/-/ } ago" "$d/gp.csv"
    [ "$age" = folder ] && rm "$d/keps.dat" && mkdir "$d/keps.dat"
  fi
  path="$(windows_name "$scratch/curl")"
  env=(env)
  if [ "$install" = copied ]; then
    cp "$prog" "$d/velkran4.exe"
    # The .bat's own defaults made the test's: the station's folder in place of C:\Station, the
    # provider's URL in place of CelesTrak's; the lines ended as Windows ends them.
    perl -pe 'BEGIN { ($s, $u) = splice @ARGV, 0, 2 } s/C:\\Station/$s/g;
      s{https://celestrak.org/\S*?(?=")}{$u}g; s/\r?\n/\r\n/' "$(windows_name "$d")" "$url" \
      "$recipe" > "$top/daily.bat"
  else
    mkdir "$top/velkran4"
    cp "$prog" "$top/velkran4/velkran4.exe"
    path="$path;$(windows_name "$top/velkran4")"
    station=$d
    [ "$age" = none ] && station=$top/nowhere
    env+=("VELKRAN4_STATION=$(windows_name "$station")" "VELKRAN4_URL=$url")
    cp "$recipe" "$top/daily.bat"
  fi
  seen=$(wc -l < "$scratch/requests")
  (cd "$scratch" && "${env[@]}" "WINEPATH=$path" "$wine" cmd /c "$(windows_name "$top/daily.bat")" \
    > "$top/out" 2> "$top/err" < /dev/null)
  got=$?
  [ "$got" = "$status" ] || fail "status $got, expected $status: $(cat "$top/out" "$top/err")"
  got=$(($(wc -l < "$scratch/requests") - seen))
  [ "$got" = "$requests" ] || fail "$got requests, expected $requests"
  if [ "$age" = none ]; then
    [ ! -e "$top/nowhere" ] || fail "the station folder named was made"
  else
    for f in $files; do
      case $f in gp.csv) want=$gp ;; elements.txt) want=$elements ;; *) want=$data ;; esac
      if [ "$age" = folder ] && [ $f = keps.dat ]; then
        [ -d "$d/$f" ] || fail "keps.dat is no longer a folder"
      else
        cmp -s "$d/$f" "$scratch/$want/$f" || fail "$f is not $want's"
      fi
    done
    left=$(cd "$d" && ls -A | grep -v '^velkran4.exe$' | sort | tr '\n' ' ')
    [ "$left" = "atts.dat elements.txt gp.csv keps.dat rxtx.dat velkran4.cfg " ] ||
      fail "the station folder holds $left"
    # What a step before the run stops at is said; a run that fails says for itself.
    if [ "$gp" = yesterday ]; then
      grep -q "^daily.bat: .* are kept" "$top/err" ||
        fail "standard error does not say what was kept: $(cat "$top/err")"
    elif grep -q "^daily.bat:" "$top/err"; then
      fail "standard error says: $(grep "^daily.bat:" "$top/err")"
    fi
  fi
  made="gp.csv $gp's, elements.txt $elements's, the data files $data's"
  [ "$age" = none ] && made="no file made"
  [ "$failures" -eq "$before" ] && echo "ok: $case: status $status, requests $requests, $made"
done <<< "$cases"

[ "$failures" -eq 0 ] && echo "all $n cases passed"
[ "$failures" -eq 0 ]
