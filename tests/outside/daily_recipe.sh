#!/usr/bin/env bash
# The daily recipe, examples/daily.sh, started by the cron line at its head as cron starts it (a
# bare environment, no standard input), against a provider on 127.0.0.1 (gp_server.py) that
# answers with a good download, the same gzipped, CelesTrak's "not updated" 403 and "No GP data
# found" 404, a download cut short and an empty one. On each refused day gp.csv, elements.txt and
# the data files stay as they were, byte for byte; on a good one they are what the steps by hand
# make of the download; a gp.csv under 2 hours old is taken without a request; a run that fails
# gives the recipe its status. Run by dash (cron's sh) and by bash. Skipped (77) where curl or
# python3 is missing.
#   daily_recipe.sh PROGRAM EXAMPLES STATION
# STATION holds velkran4.cfg and gp.csv, a good CSV download for it.
set -u
prog=$(realpath "$1")
recipe=$2/daily.sh
station_in=$3
here=$(dirname "$0")
for tool in curl python3; do
  command -v "$tool" > /dev/null || { echo "skipped: no $tool on the path"; exit 77; }
done
scratch=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2> /dev/null; rm -rf "$scratch"' EXIT
. "$here/provider_days.sh"
failures=0
fail() {
  echo "FAILED: $case: $*"
  failures=$((failures + 1))
}

# The cron line, less its five time fields: at a minute other than 0 and 30, the providers' peaks.
cron=$(sed -n 's/^# *\([0-9][0-9]* [0-9][0-9]* \* \* \* .*\)/\1/p' "$recipe")
if [ "$(printf '%s\n' "$cron" | grep -c .)" != 1 ]; then
  echo "no one cron line at the head of $recipe: $cron"
  exit 1
fi
minute=${cron%% *}
case $((10#$minute)) in 0 | 30) echo "the cron line runs at minute $minute: $cron"; exit 1 ;; esac
command=$(printf '%s' "$cron" | sed 's/^\([^ ]*  *\)\{5\}//')

start_provider

# The program as the station's path finds it; the two days' files as the steps by hand make them:
# yesterday's download lacks UO-11, so that each of its files differs from today's.
mkdir "$scratch/bin"
ln -s "$prog" "$scratch/bin/velkran4"
make_days "$prog"
cmp -s "$scratch/yesterday/keps.dat" "$scratch/today/keps.dat" && { echo "the days alike"; exit 1; }

# REPLY: what the provider answers; HELD, AGE: the station's gp.csv and how old it is ("none":
# the station folder named does not exist; "folder": yesterday's, and keps.dat is a folder, so
# that the run fails); then the status, the day gp.csv, the element file and the data files are
# of after the run, the requests the provider saw, and what the log says ("-": nothing).
cases='
good         yesterday  1-day    0  today      today      today      1  -
gzip         yesterday  1-day    0  today      today      today      1  -
not-updated  yesterday  1-day    1  yesterday  yesterday  yesterday  1  the download failed (curl status 22)
no-data      yesterday  1-day    1  yesterday  yesterday  yesterday  1  the download failed (curl status 22)
cut-short    yesterday  1-day    1  yesterday  yesterday  yesterday  1  the download failed (curl status 18)
empty        yesterday  1-day    1  yesterday  yesterday  yesterday  1  the download holds no set
good         yesterday  3-hours  0  today      today      today      1  -
not-updated  today      1-hour   0  today      today      today      0  gp.csv is under 2 hours old: no download
good         folder     1-day    1  today      today      yesterday  1  -
good         none       -        1  -          -          -          0  -
'
n=0
for shell in dash bash; do
  command -v $shell > /dev/null || { echo "note: no $shell here, not run by it"; continue; }
  while read -r reply held age status gp elements data requests said; do
    [ -n "$reply" ] || continue
    n=$((n + 1))
    before=$failures
    case="$shell, $reply reply, $held's gp.csv ${age/-/ } old"
    [ "$held" = none ] && case="$shell, $reply reply, the station folder named missing"
    [ "$held" = folder ] && case="$shell, $reply reply, keps.dat a folder"
    home=$scratch/$n
    station=$home/station
    env=(env -i "HOME=$home" "PATH=$scratch/bin:/usr/bin:/bin"
      "VELKRAN4_URL=http://127.0.0.1:$port/$reply/NORAD/elements/gp.php?GROUP=amateur&FORMAT=csv")
    mkdir -p "$station"
    cp "$recipe" "$station/"
    if [ "$held" = none ]; then
      env+=("VELKRAN4_STATION=$home/nowhere")
    else
      cp "$scratch/yesterday/velkran4.cfg" "$station/"
      for f in elements.txt keps.dat atts.dat rxtx.dat; do cp "$scratch/yesterday/$f" "$station/"; done
      cp "$scratch/${held/folder/yesterday}/gp.csv" "$station/"
      touch -d "${age/-/ } ago" "$station/gp.csv"
      [ "$held" = folder ] && rm "$station/keps.dat" && mkdir "$station/keps.dat"
    fi
    seen=$(wc -l < "$scratch/requests")
    "${env[@]}" $shell -c "${command/#sh /$shell }"
    got=$?
    [ "$got" = "$status" ] || fail "status $got, expected $status: $(cat "$station/log" 2> /dev/null)"
    got=$(($(wc -l < "$scratch/requests") - seen))
    [ "$got" = "$requests" ] || fail "$got requests, expected $requests"
    if [ "$held" = none ]; then
      [ ! -e "$home/nowhere" ] || fail "the station folder named was made"
      [ "$failures" -eq "$before" ] && echo "ok: $case: status $status, no request, no file made"
      continue
    fi
    for f in $files; do
      case $f in gp.csv) want=$gp ;; elements.txt) want=$elements ;; *) want=$data ;; esac
      if [ "$held" = folder ] && [ $f = keps.dat ]; then
        [ -d "$station/$f" ] || fail "keps.dat is no longer a folder"
      else
        cmp -s "$station/$f" "$scratch/$want/$f" || fail "$f is not $want's"
      fi
    done
    left=$(cd "$station" && ls -A | sort | tr '\n' ' ')
    [ "$left" = "atts.dat daily.sh elements.txt gp.csv keps.dat log rxtx.dat velkran4.cfg " ] ||
      fail "the station folder holds $left"
    if [ "$said" = - ]; then
      ! grep -q '^daily.sh:' "$station/log" || fail "the log says: $(grep '^daily.sh:' "$station/log")"
    elif ! grep -q -F "daily.sh: $said" "$station/log"; then
      fail "the log does not say \"$said\": $(cat "$station/log")"
    fi
    [ "$failures" -eq "$before" ] && echo "ok: $case: status $status, requests $requests, gp.csv" \
      "$gp's, elements.txt $elements's, the data files $data's"
  done <<< "$cases"
done

[ "$failures" -eq 0 ] && echo "all $n cases passed"
[ "$failures" -eq 0 ]
