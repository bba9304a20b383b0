#!/usr/bin/env bash
# The recipe for velkran4.ids, as a shell runs it: "velkran4 --ids gp.csv >> velkran4.ids" adds
# the proposed entries to the station's own, after which --select finds those satellites; the
# same line with ">" finds velkran4.ids emptied by the shell, and refuses, writing nothing.
#
#   ids_recipe.sh PROGRAM STATION   (STATION: a folder of velkran4.cfg, keps.dat, gp.csv)
set -u
prog=$1
station=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "ids_recipe: $*"
  failures=$((failures + 1))
}

cp "$station"/* "$scratch/"
cd "$scratch"
printf '25544 ISS\n' >velkran4.ids

"$prog" --ids gp.csv >velkran4.ids 2>err
status=$?
[ "$status" -eq 1 ] || fail "\">\" onto velkran4.ids: status $status, not 1"
grep -q 'emptied by the shell for ">"' err || fail "\">\" onto velkran4.ids: not said: $(cat err)"
[ -s velkran4.ids ] && fail "\">\" onto velkran4.ids: something was written: $(cat velkran4.ids)"

# A station's first velkran4.ids, made by ">>", and one that is there but empty.
for start in none empty; do
  rm -f velkran4.ids
  [ "$start" = empty ] && : >velkran4.ids
  "$prog" --ids gp.csv >>velkran4.ids 2>err
  status=$?
  [ "$status" -eq 0 ] || fail "\">>\" onto velkran4.ids ($start before): status $status: $(cat err)"
  grep -q '^7530 AO-07 ' velkran4.ids || fail "\">>\" ($start before): AO-07 was not proposed"
done

printf '25544 ISS\n' >velkran4.ids
"$prog" --ids gp.csv >>velkran4.ids 2>err
status=$?
[ "$status" -eq 0 ] || fail "\">>\" onto velkran4.ids: status $status, not 0: $(cat err)"
[ "$(head -n 1 velkran4.ids)" = "25544 ISS" ] || fail "\">>\": the station's own entry is gone"
grep -q '^43017 AO-91 ' velkran4.ids || fail "\">>\": AO-91 was not proposed by its orbit"

# HUBBLE, which no download holds, keeps the set of its record in keps.dat.
"$prog" --select gp.csv >elements.txt 2>err
status=$?
[ "$status" -eq 0 ] || fail "--select after --ids: status $status: $(cat err)"
grep -q '"AO-91" is 43017 by velkran4.ids' err || fail "--select: AO-91 not by its number"
grep -q '8 of 9 configured satellites got a set, 1 of them keps.dat.s own' err || fail "--select: $(tail -n 1 err)"

if [ "$failures" -gt 0 ]; then
  echo "ids_recipe: $failures failed"
  exit 1
fi
echo "ids_recipe: the recipe adds, and \">\" is refused"
