#!/usr/bin/env bash
# Folds what run.sh found into the committed corpus, fuzz/corpus/<target>/: the fewest inputs
# that reach every edge the committed corpus, the run's corpus and the starting inputs reach
# together.
# Edges only, not libFuzzer's finer features, so that the corpus stays a few hundred small
# files; the run's own corpus keeps the rest. Inputs with a name of their own (not a 40-digit
# hash) are kept as they are: they catch faults that coverage alone does not ask for.
#   merge.sh [TARGET...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scan_fuzz config_fuzz run_fuzz format_fuzz select_fuzz xml_fuzz)
bash "$here/build.sh" >/dev/null
for target in "${targets[@]}"; do
  fresh=$here/build/merged/$target
  rm -rf "$fresh"
  mkdir -p "$fresh" "$here/corpus/$target"
  dirs=()
  for d in "$here/corpus/$target" "$here/build/corpus/$target" "$here/build/seeds/$target"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  # select_fuzz reaches many edges of the five readers: the greedy merge kept 510 inputs where
  # the smallest cover it finds kept 317 for the same edges.
  merge=-merge=1
  [ "$target" = select_fuzz ] || [ "$target" = xml_fuzz ] && merge=-set_cover_merge=1
  (cd "$here/build" && "./$target" "$merge" -use_counters=0 -timeout=10 -rss_limit_mb=2048 \
    "$fresh" "${dirs[@]}") >"$here/build/merge-$target.log" 2>&1
  # Neither find's default regular expressions nor mawk's know {40}: without them every input
  # counted as named, and the corpus only ever grew.
  find "$here/corpus/$target" -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' \
    -exec cp {} "$fresh/" \;
  # A named input that the merge also picked stays once, under its name.
  (cd "$fresh" && md5sum -- * | sort |
    awk '{ print $1, ($2 ~ /^[0-9a-f]+$/ && length($2) == 40) ? 1 : 0, $2 }' |
    sort -k1,1 -k2,2n | awk 'seen[$1]++ { print $3 }' | xargs -r rm --)
  rm -rf "$here/corpus/$target"
  mv "$fresh" "$here/corpus/$target"
  echo "$target: $(ls "$here/corpus/$target" | wc -l) files," \
    "$(cat "$here/corpus/$target"/* | wc -c) bytes"
done
