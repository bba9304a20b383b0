#!/usr/bin/env bash
# The daily recipes, examples/daily.sh and examples/daily.bat, are quoted whole in GUIDE.md and
# in the man page, each quote after a comment that names its file: every quote must be its file
# as it stands, so that the three cannot drift apart. In GUIDE.md a quote is the fenced block
# after the comment "<!-- quoted from examples/NAME: ... -->"; in the man page, the display
# (.Bd to .Ed) after the comment '.\" quoted from examples/NAME: ...', its roff escapes undone.
#   quoted_examples.sh GUIDE MANPAGE EXAMPLES
set -u
guide=$1
manpage=$2
examples=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

quote() {  # DOCUMENT NAME: the quote of examples/NAME, as a reader sees it
  case $1 in
    *.md)
      awk -v marker="<!-- quoted from examples/$2:" '
        index($0, marker) == 1 { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$1" ;;
    *)
      # \e is a backslash and \& nothing; any other escape is one this test does not undo.
      awk -v marker=".\\\\\" quoted from examples/$2:" '
        index($0, marker) == 1 { found = 1; next }
        found && /^\.Bd / { inside = 1; next }
        inside && /^\.Ed/ { exit }
        inside { print }' "$1" |
        perl -pe 's/\\(.)/$1 eq "e" ? "\\" : $1 eq "&" ? "" : die "an escape \\$1 in: $_"/ge' ;;
  esac
}

for document in "$guide" "$manpage"; do
  for name in daily.sh daily.bat; do
    marks=$(grep -c -F "quoted from examples/$name:" "$document")
    if [ "$marks" != 1 ]; then
      echo "FAILED: $(basename "$document") marks $marks quotes of examples/$name, not one"
      failures=$((failures + 1))
      continue
    fi
    quote "$document" "$name" > "$scratch/quote" || {
      echo "FAILED: $(basename "$document")'s quote of examples/$name cannot be read"
      failures=$((failures + 1))
      continue
    }
    tr -d '\r' < "$examples/$name" > "$scratch/file"
    if [ ! -s "$scratch/quote" ] || ! diff -u "$scratch/file" "$scratch/quote" > "$scratch/diff"; then
      echo "FAILED: $(basename "$document")'s quote of examples/$name is not the file:"
      sed "s#$scratch/##" "$scratch/diff"
      failures=$((failures + 1))
    else
      echo "ok: $(basename "$document") quotes examples/$name as it stands"
    fi
  done
done
[ "$failures" -eq 0 ]
