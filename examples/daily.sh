#!/bin/sh
# The station's day: the day's download, the element file of the station's satellites taken out
# of it, and the data files converted from that. Where a step stops, gp.csv, elements.txt and
# the data files are kept as the last good day left them. The status is the run's, or 1 where a
# step before it stops.
#
# Copy it into the station folder, and add this line to the station user's crontab (crontab -e),
# at a minute other than 0 and 30, when providers are busiest:
#
#   17 5 * * *  sh "$HOME/station/daily.sh" >>"$HOME/station/log" 2>&1 </dev/null
#
#   VELKRAN4_STATION  the station folder, which holds velkran4.cfg (default: $HOME/station)
#   VELKRAN4_URL      the day's download (default: CelesTrak's amateur group, as CSV)
station=${VELKRAN4_STATION:-$HOME/station}
url="${VELKRAN4_URL:-https://celestrak.org/NORAD/elements/gp.php?GROUP=amateur&FORMAT=csv}"
cd "$station" || exit 1
new=gp.csv.$$.part
elements=elements.txt.$$.part
trap 'rm -f "$new" "$elements"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
kept() {
  echo "daily.sh: $1: gp.csv, elements.txt and the data files are kept" >&2
  exit 1
}

# CelesTrak makes its data anew every 2 hours and refuses a second download within them: a
# gp.csv younger than that is the one to use. curl -f saves no refused reply (403, 404).
if [ -n "$(find gp.csv -mmin -120 2>/dev/null)" ]; then
  echo "daily.sh: gp.csv is under 2 hours old: no download" >&2
  download=gp.csv
else
  curl -fsS --compressed -o "$new" "$url" || kept "the download failed (curl status $?)"
  download=$new
fi
# The download is kept, and the element file replaced, only where it holds a set for the
# station; the shell's "> elements.txt" would empty the element file before --select starts.
velkran4 --select "$download" >"$elements" || kept "the download holds no set for the station"
[ "$download" = gp.csv ] || mv -f "$new" gp.csv || exit 1
mv -f "$elements" elements.txt || exit 1
velkran4 elements.txt
