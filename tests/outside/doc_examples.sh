#!/usr/bin/env bash
# The documents' example commands, taken from the documents and run: README.md, GUIDE.md where
# there is one, and the man pages. An example is a line that begins with "$ " (a shell prompt,
# the command after it), in any fenced block of a Markdown file (but those marked bat, cmd or
# powershell: examples/daily.bat is run by windows_recipe.sh) or in a man page's .Bd -literal
# display (its roff escapes undone) or .Dl line; a command that ends in "\" goes on on the next
# line. The lines after a command, up to the next "$ " or the block's end, are what it prints
# (standard output and standard error together, in the order the program writes them): each
# such line, blank ones passed over, must be a line of the output, in order, where "..." in it
# stands for any text; other lines may come between, so a document may leave lines out.
# Lines before a block's first command are passed over.
#
# A Markdown block right after a line "<!-- example: station CASE, today YYYY-MM-DD -->" runs
# instead in a station folder made of the golden case CASE's in/, with that day for today; one
# right after "<!-- example: continued -->" goes on in the folder, and on the day, of the block
# before it.
#
# Each block runs in a station folder of its own, made from the shipped example: examples/
# velkran4.cfg and elements.txt; gp.csv, the example's satellites downloaded as CSV (the golden
# case select_omm_csv's); amateur.txt, the same downloaded as 3LE text (select_3le_as_
# downloaded's); download.txt, examples/elements.txt with its name lines padded with blanks to
# 24 columns, as some providers give them. Its commands run there one after another, each by
# bash, with the program first on the path as velkran4, HOME a scratch folder, standard input
# /dev/null, and SOURCE_DATE_EPOCH fixed on 30 October 2024, 00:00 UTC, the day the documents'
# dry runs of the example are of. A command must end with status 0 unless its block says
# otherwise: a comment at the end of the command line, "# status N", or a next command
# "echo $?", which is given the status and whose shown output says it. Commands that cannot run
# here are passed over, each with the reason in the table below.
#   doc_examples.sh PROGRAM REPOSITORY
set -u
prog=$(realpath "$1")
repo=$2
golden=$repo/tests/golden
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
ran=0
skipped=0
export SOURCE_DATE_EPOCH=1730246400  # 2024-10-30T00:00:00Z

documents=()
for document in "$repo/README.md" "$repo/GUIDE.md" "$repo"/man/*.[1-9]; do
  [ -f "$document" ] && documents+=("$document")
done
[ ${#documents[@]} -gt 0 ] || { echo "skipped: no README.md, GUIDE.md or man page"; exit 77; }
for input in "$golden/select_omm_csv/in/gp.csv" "$golden/select_3le_as_downloaded/in/amateur.txt" \
             "$repo/examples/velkran4.cfg" "$repo/examples/elements.txt"; do
  [ -f "$input" ] || { echo "skipped: no $input"; exit 77; }
done
mkdir "$scratch/bin" "$scratch/home"
ln -s "$prog" "$scratch/bin/velkran4"

# What cannot run here, by a pattern of the command (extended regular expressions, no blanks).
skips='
(^|[;&|(])[[:space:]]*sudo[[:space:]]                 it runs as root, to change the system
(^|[;&|(])[[:space:]]*(apt|apt-get|dpkg)[[:space:]]   it installs or removes a package
(^|[[:space:]])crontab([[:space:]]|$)                 it edits the user'"'"'s crontab
(^|[[:space:]])man[[:space:]]                         it reads the installed manual
(^|[[:space:]/])(cmake|ctest)[[:space:]]              it builds the tree, which the build does
(^|[[:space:]])(scripts|bench|fuzz)/                  it runs the tree'"'"'s own scripts
daily\.(sh|bat)                                       it downloads from CelesTrak: daily_recipe.sh runs it against a local provider
[A-Za-z]:\\                                           a Windows path
^cd([[:space:]][^;&|]*)?$                             the station folder the reader is in: the block runs in one of its own
(DOWNLOAD|FILE|ELEMENTS)\.\.\.                         a form of the command, its arguments named, not given
'
skip_reason() {  # COMMAND: why it cannot run here, or nothing
  local re reason
  if [[ $1 =~ (^|[^[:alnum:]_-])(curl|wget)[[:space:]] ]]; then
    local urls local_urls
    urls=$(grep -oE 'https?://[^[:space:]"'"'"']+' <<< "$1" | wc -l)
    local_urls=$(grep -oE 'https?://(127\.0\.0\.1|localhost|\[::1\])[:/]' <<< "$1" | wc -l)
    if [ "$urls" -eq 0 ] || [ "$urls" -ne "$local_urls" ]; then
      echo "a download from the network"
      return
    fi
  fi
  while read -r re reason; do
    [ -n "$re" ] || continue
    if [[ $1 =~ $re ]]; then
      echo "$reason"
      return
    fi
  done <<< "$skips"
}

# DOCUMENT: its examples, a record a line: "B", "DOCUMENT:LINE" (a block begins); "C", LINE,
# the command; "O", the text of a line it prints.
examples() {
  case $1 in
    *.md)
      awk -v doc="$(basename "$1")" '
        function emit() { if (cmd != "") print "C\t" at "\t" cmd; cmd = "" }
        !inside && match($0, /^ ? ? ?(```+|~~~+)/) {
          fence = substr($0, RSTART, RLENGTH); sub(/^ +/, "", fence)
          indent = RLENGTH - length(fence)
          info = tolower(substr($0, RLENGTH + 1)); sub(/^[ \t{.]+/, "", info); sub(/[ \t}].*/, "", info)
          inside = 1; started = 0; more = 0
          windows = info ~ /^(bat|batch|cmd|doscon|powershell|ps1|pwsh)$/
          if (!windows) print "B\t" doc ":" NR
          next
        }
        !inside && match($0, /^<!-- example: station [A-Za-z0-9_]+, today [0-9-]+ -->$/) {
          split($0, w, /[ ,]+/); print "S\t" w[4] "\t" w[6]; next
        }
        !inside && /^<!-- example: continued -->$/ { print "S\tcontinued\t"; next }
        !inside { next }
        {
          line = $0
          for (i = 0; i < indent && substr(line, 1, 1) == " "; i++) line = substr(line, 2)
          closing = line; sub(/^ ? ? ?/, "", closing)
          if (substr(closing, 1, 1) == substr(fence, 1, 1) && match(closing, /^(`+|~+)[ \t]*$/) &&
              length(closing) >= length(fence)) {
            emit(); inside = 0; next
          }
        }
        windows { next }
        more { cmd = substr(cmd, 1, length(cmd) - 1) line; more = cmd ~ /\\$/; next }
        substr(line, 1, 2) == "$ " {
          emit(); at = NR; cmd = substr(line, 3); started = 1; more = cmd ~ /\\$/; next
        }
        started { emit(); print "O\t" line }' "$1" ;;
    *)
      # \e is a backslash, \& and \| nothing, \- a minus, \(dq and the like their characters.
      awk -v doc="$(basename "$1")" '
        function emit() { if (cmd != "") print "C\t" at "\t" cmd; cmd = "" }
        /^\.Bd[ \t]+-literal/ { inside = 1; started = 0; more = 0; print "B\t" doc ":" NR; next }
        inside && /^\.Ed/ { emit(); inside = 0; next }
        inside && more { cmd = substr(cmd, 1, length(cmd) - 1) $0; more = cmd ~ /\\$/; next }
        inside && /^[.'"'"']/ { next }
        inside && /^\$ / { emit(); at = NR; cmd = substr($0, 3); started = 1; more = cmd ~ /\\$/; next }
        inside && started { emit(); print "O\t" $0; next }
        /^\.Dl[ \t]+\$ / { print "B\t" doc ":" NR; sub(/^\.Dl[ \t]+\$ /, ""); print "C\t" NR "\t" $0 }' "$1" |
        perl -pe 's/\\(\(..|.)/$1 eq "e" ? "\\" : $1 =~ m{^[&|^]$} ? "" : $1 eq "-" ? "-" :
          $1 eq " " ? " " : $1 eq "(dq" ? "\"" : $1 eq "(aq" ? "\x27" : $1 eq "(ga" ? "`" :
          $1 eq "(ti" ? "~" : $1 eq "(ha" ? "^" : $1 eq "(rs" ? "\\" :
          die "an escape \\$1 in: $_"/ge' ;;
  esac
}

station() {  # a fresh station folder of the shipped example, in $scratch/station
  rm -rf "$scratch/station"
  mkdir "$scratch/station"
  if [ -n "$block_station" ]; then
    cp -r "$golden/$block_station/in/." "$scratch/station/"
    return
  fi
  cp "$repo/examples/velkran4.cfg" "$repo/examples/elements.txt" "$golden/select_omm_csv/in/gp.csv" \
    "$golden/select_3le_as_downloaded/in/amateur.txt" "$scratch/station/"
  awk 'NR % 3 == 1 { $0 = sprintf("%-24s", $0) } 1' "$repo/examples/elements.txt" \
    > "$scratch/station/download.txt"
}

# EXPECTED OUTPUT: the first line of EXPECTED, blank lines passed over, that is not a line of
# OUTPUT after the lines before it; "..." is any text, and blanks at the lines' ends are not
# looked at. Status 1 where there is one.
missing_line() {
  perl -e 'open my $e, "<", $ARGV[0] or die; open my $o, "<", $ARGV[1] or die;
    my @out = map { s/\s+$//r } <$o>; my $i = 0;
    for my $want (<$e>) {
      $want =~ s/\s+$//; next if $want eq "";
      my $re = join ".*", map { quotemeta } split /\.\.\./, $want, -1;
      $i++ while $i < @out && $out[$i] !~ /^$re$/s;
      if ($i == @out) { print "$want\n"; exit 1 }
      $i++;
    }' "$1" "$2"
}

# The block read so far: its commands, where each is, and what each prints in $scratch/shown.N.
block=
cmds=()
lines=()
run_block() {
  local n=${#cmds[@]} i status want prev=0 reason gone wrong
  [ "$n" -gt 0 ] || return 0
  [ "$block_station" = continued ] || station
  for ((i = 0; i < n; i++)); do
    local cmd=${cmds[$i]} where="$block_doc:${lines[$i]}"
    reason=$(skip_reason "$cmd")
    if [ -n "$reason" ]; then
      echo "skipped: $where: $cmd: $reason"
      skipped=$((skipped + 1))
      continue
    fi
    want=0
    [[ $cmd =~ \#[[:space:]]*status[[:space:]]+([0-9]+)[[:space:]]*$ ]] && want=${BASH_REMATCH[1]}
    [ $((i + 1)) -lt "$n" ] && [[ ${cmds[$((i + 1))]} =~ ^echo[[:space:]]+\"?\$\?\"?[[:space:]]*$ ]] && want=any
    (cd "$scratch/station" && HOME=$scratch/home PATH="$scratch/bin:$PATH" \
      SOURCE_DATE_EPOCH=${block_epoch:-$SOURCE_DATE_EPOCH} \
      timeout -k 5 30 bash -c "(exit $prev)"$'\n'"$cmd" < /dev/null > "$scratch/output" 2>&1)
    status=$?
    prev=$status
    ran=$((ran + 1))
    wrong=()
    [ "$want" = any ] || [ "$status" = "$want" ] ||
      wrong+=("status $status, expected $want (a block says another with \"# status N\" after the command)")
    gone=$(missing_line "$scratch/shown.$i" "$scratch/output") ||
      wrong+=("the document shows a line it does not print: $gone")
    if [ ${#wrong[@]} -gt 0 ]; then
      echo "FAILED: $where: $cmd:"
      printf '  %s\n' "${wrong[@]}"
      echo "  it printed (status $status):"
      sed 's/^/    /' "$scratch/output"
      failures=$((failures + 1))
    else
      echo "ok: $where: $cmd: status $status, $(grep -c . "$scratch/shown.$i") lines shown"
    fi
  done
  cmds=()
  lines=()
}

next_station= next_epoch= block_station= block_epoch=
for document in "${documents[@]}"; do
  examples "$document" > "$scratch/examples" || { echo "FAILED: $document cannot be read"; exit 1; }
  while IFS= read -r record; do
    rest=${record#*$'\t'}
    case ${record%%$'\t'*} in
      B) run_block; block_doc=${rest%:*}
         block_station=$next_station block_epoch=$next_epoch next_station= next_epoch= ;;
      S) if [ "${rest%%$'\t'*}" = continued ]; then
           next_station=continued next_epoch=$block_epoch
         else
           next_station=${rest%%$'\t'*}
           next_epoch=$(date -u -d "${rest#*$'\t'}" +%s)
         fi ;;
      C) cmds+=("${rest#*$'\t'}"); lines+=("${rest%%$'\t'*}"); : > "$scratch/shown.$((${#cmds[@]} - 1))" ;;
      O) printf '%s\n' "$rest" >> "$scratch/shown.$((${#cmds[@]} - 1))" ;;
    esac
  done < "$scratch/examples"
  run_block
done

echo "$ran commands run, $skipped passed over, $failures failed"
[ $((ran + skipped)) -gt 0 ] || { echo "FAILED: no example found in ${documents[*]##*/}"; exit 1; }
[ "$failures" -eq 0 ]
