#!/usr/bin/env bash
# Fails when a file tracked in the repository names a path of the machine it was written on:
# the checkout's own folder (as `git rev-parse --show-toplevel` gives it, and the main working
# tree's where this is a linked one), the home folder, or a file in a temporary folder (under
# /tmp, /var/tmp, /dev/shm or $TMPDIR). A temporary folder may stand as a default
# ("${TMPDIR:-/tmp}") and in a mktemp template ("/tmp/velkran4.XXXXXX"), which name no file of
# a machine. The inputs that fuzzing made (fuzz/corpus, fuzz/regressions, fuzz/findings) are
# bytes, not text of ours, and are left out of the temporary folders' check.
#   machine_paths.sh [REPO]   checks REPO's tracked files (default: this repository)
set -eu
cd "${1:-$(dirname "$0")/..}"

# Literal folders, each named with what it is; a folder counts only where a path begins with
# it and goes on with a "/" or ends there (so "$scratch/root" names no home folder).
folders=()
top=$(git rev-parse --show-toplevel)
folders+=("$top" "the checkout's folder")
common=$(git rev-parse --path-format=absolute --git-common-dir)
if [ "$(basename "$common")" = .git ] && [ "$(dirname "$common")" != "$top" ]; then
  folders+=("$(dirname "$common")" "the main working tree's folder")
fi
if [ -n "${HOME:-}" ] && [ "${HOME%/}" != "" ]; then folders+=("${HOME%/}" "the home folder"); fi
tmpdir=${TMPDIR:-}
tmpdir=${tmpdir%/}
case $tmpdir in "" | /tmp | /var/tmp) ;; *) folders+=("$tmpdir" "the temporary folder") ;; esac

found=0
report() {  # FILE:LINE:TEXT lines on standard input, and what they name
  while IFS= read -r hit; do
    echo "machine paths: ${hit%%:*}:$(cut -d: -f2 <<<"$hit") names $1:" \
      "$(cut -d: -f3- <<<"$hit" | sed 's/^[[:space:]]*//' | cut -c1-100)"
    found=1
  done
}
name_char='[A-Za-z0-9_.~$-]'
for ((i = 0; i < ${#folders[@]}; i += 2)); do
  folder=${folders[i]}
  pattern=$(printf '%s' "$folder" | sed 's/[][\.*^$/]/\\&/g')
  report "${folders[i + 1]} ($folder)" < <(git ls-files -z |
    xargs -0 grep -n -I -E -- "(^|[^A-Za-z0-9_.\$/~-])$pattern(/|[^A-Za-z0-9_.-]|\$)" \
      2>/dev/null || true)
done
# A path in a temporary folder: the folder whole (not "build/tmp/x"), then a name; a line's
# mktemp templates are taken out before it is looked at again.
temporary="(^|[^A-Za-z0-9_.\$/-])(/var)?/(tmp|dev/shm)/$name_char"
report "a file in a temporary folder" < <(git ls-files -z -- ':!fuzz/corpus' ':!fuzz/regressions' \
  ':!fuzz/findings' | xargs -0 grep -n -I -E -- "$temporary" 2>/dev/null |
  sed -E "s#(/var)?/(tmp|dev/shm)/$name_char*XXX$name_char*#(a mktemp template)#g" |
  grep -E -- "$temporary" || true)

if [ "$found" -ne 0 ]; then
  echo "machine paths: write such a path relative to the repository, or as a variable with a" \
    "default" >&2
  exit 1
fi
echo "machine paths: none in $(git ls-files | wc -l) files"
