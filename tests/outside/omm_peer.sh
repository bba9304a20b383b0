#!/usr/bin/env bash
# velkran4 --select against an independent reader and writer of element sets, Debian's
# python3-sgp4: runs omm_peer.py with the first python3 that has the sgp4 module.
#
#   omm_peer.sh VELKRAN4        PYTHON3=/path/to/python3 to choose the interpreter
#
# Exits 77 (skipped) with the reason where there is no such python3.
set -u
here=$(cd "$(dirname "$0")" && pwd)
seen=""
# A python3 of its own (pyenv, a virtual environment) may come first on PATH without the
# module, where the system's own has it.
for py in "${PYTHON3:-}" python3 /usr/bin/python3; do
  [ -n "$py" ] && command -v "$py" >/dev/null 2>&1 || continue
  seen="$seen $py"
  if "$py" -c 'import sgp4.api, sgp4.exporter, sgp4.omm' >/dev/null 2>&1; then
    exec "$py" "$here/omm_peer.py" "$@"
  fi
done
if [ -z "$seen" ]; then
  echo "omm_peer: skipped: no python3 (Debian: apt-get install python3 python3-sgp4)"
else
  echo "omm_peer: skipped: no sgp4 module in$seen (Debian: apt-get install python3-sgp4)"
fi
exit 77
