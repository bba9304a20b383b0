#!/usr/bin/env bash
# Builds the fuzz targets and runs each once over its committed corpus, its regression inputs
# and fresh seeds of the end-to-end cases (make_seeds.sh), as CI does: any crash, sanitizer
# report or broken rule fails it, so does a change of the program's behaviour that a target's
# reference does not know yet. Takes seconds.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build_log=$(mktemp)
seeds=$(mktemp -d)
trap 'rm -rf "$build_log" "$seeds"' EXIT
if ! bash "$here/build.sh" >"$build_log" 2>&1; then
  cat "$build_log"
  echo "fuzz targets: build failed"
  exit 1
fi
if ! bash "$here/make_seeds.sh" "$seeds" >"$build_log" 2>&1; then
  cat "$build_log"
  echo "fuzz seeds: making them failed"
  exit 1
fi
status=0
for target in scan_fuzz config_fuzz run_fuzz format_fuzz select_fuzz xml_fuzz; do
  dirs=()
  for d in "$here/corpus/$target" "$here/regressions/$target" "$seeds/$target"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  [ ${#dirs[@]} -gt 0 ] || continue
  mkdir -p "$here/artifacts/$target"
  log=$here/build/replay-$target.log
  # -runs=0: every input once, no mutation. Paths are absolute since run_fuzz changes
  # directory while an input runs; 25 s a target keeps the replay within two minutes even
  # should an input hang.
  if timeout 25 "$here/build/$target" -runs=0 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$here/artifacts/$target/" "${dirs[@]}" >"$log" 2>&1; then
    echo "$target: $(grep -m1 -o 'files: [0-9]*' "$log" | head -1) replayed, all rules hold"
  else
    echo "$target: FAILED (log: $log)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
