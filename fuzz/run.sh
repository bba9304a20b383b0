#!/usr/bin/env bash
# Builds every fuzz target and runs each in turn for SECONDS, from the committed corpus and
# fresh seeds of the end-to-end cases. What a run finds stays in fuzz/build/corpus/<target>
# (merge.sh folds it into the committed corpus); crash and broken-rule inputs land in
# fuzz/artifacts/<target>/. FUZZ_JOBS=N runs N worker processes per target, going on past
# what they find (unset: one process that stops at the first); FUZZ_JOBS_<target>=N sets one
# target's own; FUZZ_TOGETHER=1 runs the targets side by side instead of in turn.
#
#   run.sh SECONDS [TARGET...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:?usage: run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scan_fuzz config_fuzz run_fuzz format_fuzz select_fuzz xml_fuzz)

bash "$here/build.sh" >/dev/null
bash "$here/make_seeds.sh" "$here/build/seeds" >/dev/null

max_len() {
  case $1 in
    scan_fuzz) echo 256 ;;  # a line buffer holds 100 at most; a little beyond costs nothing
    format_fuzz) echo 64 ;;
    select_fuzz) echo 8192 ;;  # a download of a few sets; "@@LONG@@" makes longer ones
    xml_fuzz) echo 8192 ;;
    *) echo 16384 ;;  # room for the 100 records that bring the warning
  esac
}

# fuzz TARGET: one target's run; prints its figures when it ends.
fuzz() {
  local target=$1
  local own=FUZZ_JOBS_$target
  local jobs=${!own:-${FUZZ_JOBS:-}}
  local work=$here/build/corpus/$target
  local artifacts=$here/artifacts/$target
  local log=$here/build/logs/$target.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  local before after
  before=$(find "$artifacts" -type f | wc -l)
  local opts=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
              -max_len="$(max_len "$target")" -artifact_prefix="$artifacts/" -print_final_stats=1)
  [ -f "$here/$target.dict" ] && opts+=(-dict="$here/$target.dict")
  if [ -n "$jobs" ]; then
    opts+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  local dirs=("$work")
  for d in "$here/corpus/$target" "$here/build/seeds/$target"; do [ -d "$d" ] && dirs+=("$d"); done
  (cd "$here/build" && "./$target" "${opts[@]}" "${dirs[@]}") >"$log" 2>&1 || true
  after=$(find "$artifacts" -type f | wc -l)
  echo "$target: ${seconds}s x ${jobs:-1} process(es), log $log"
  echo "  last: $(grep -E 'cov: [0-9]+' "$log" | tail -n 1)"
  # In fork mode cov and ft count differently; one plain pass over the corpus gives the
  # figures that a single process reports.
  (cd "$here/build" && "./$target" -runs=0 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" "$work") >"$log.replay" 2>&1 || true
  echo "  corpus: $(grep -m1 -oE 'INITED cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' \
    "$log.replay" | sed 's/INITED //') ($(ls "$work" | wc -l) files kept)"
  echo "  new findings: $((after - before))"
  [ "$after" -eq "$before" ]
}

mkdir -p "$here/build/logs"
found=0
if [ "${FUZZ_TOGETHER:-0}" = 1 ]; then
  pids=()
  for target in "${targets[@]}"; do
    fuzz "$target" > "$here/build/logs/$target.summary" &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || found=1
    cat "$here/build/logs/${targets[$i]}.summary"
  done
else
  for target in "${targets[@]}"; do fuzz "$target" || found=1; done
fi
exit $found
