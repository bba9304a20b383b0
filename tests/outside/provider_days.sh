# What the daily recipes' tests share, sourced once `here` (this folder), `station_in` (a folder
# of velkran4.cfg and gp.csv, a good download for it) and `scratch` are set.
#   start_provider     gp_server.py on a port it chooses itself, serving that download: sets
#                      `server` (its pid, for the caller's trap) and `port`; it stops by itself
#                      after 300 s
#   make_days RUN...   $scratch/yesterday and $scratch/today, the two days' files as the steps by
#                      hand make them, RUN... being how the program is run (an emulator before
#                      it); yesterday's download lacks UO-11, so that each of its files differs
#                      from today's. Sets `files`, the names of those files.

start_provider() {
  python3 "$here/gp_server.py" "$station_in/gp.csv" "$scratch/port" "$scratch/requests" 300 &
  server=$!
  for _ in $(seq 100); do
    [ -s "$scratch/port" ] && break
    sleep 0.1
  done
  [ -s "$scratch/port" ] || { echo "the provider did not start"; exit 1; }
  port=$(cat "$scratch/port")
  touch "$scratch/requests"
}

make_days() {
  sed '/^14781,/d' "$station_in/gp.csv" > "$scratch/yesterday.csv"
  files="gp.csv elements.txt keps.dat atts.dat rxtx.dat"
  local day
  for day in yesterday today; do
    mkdir "$scratch/$day"
    cp "$station_in/velkran4.cfg" "$scratch/$day/"
    if [ $day = today ]; then cp "$station_in/gp.csv" "$scratch/$day/"; else
      cp "$scratch/yesterday.csv" "$scratch/$day/gp.csv"; fi
    (cd "$scratch/$day" && "$@" --select gp.csv > elements.txt 2> /dev/null &&
      "$@" elements.txt > /dev/null < /dev/null) || { echo "the $day steps by hand failed"; exit 1; }
  done
}
