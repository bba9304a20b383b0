#!/usr/bin/env bash
# Plants the faults of scripts/planted_faults.txt one at a time in a copy of the tree, builds the
# copy and runs the tests that should catch each; ends non-zero naming each fault that every
# test let pass, and loudly where a fault's text is no longer found once in its file.
#
#   planted_faults.sh [--quick] [N ...]
#
# --quick: only the faults marked "quick: yes", for CI; N: only those faults, by number.
# VELKRAN4_FAULTS_BUILD  the folder of the copy and its build (default build-faults), kept from
#                        one run to the next so that each build is incremental
# VELKRAN4_FAULTS_LIST   the fault list (default scripts/planted_faults.txt)
# VELKRAN4_JOBS          build and test jobs (default: nproc)
#
# The tree itself is never written: the copy is brought level with it first (only files that
# differ are copied), and each planted file is put back there before the next fault, on an
# interrupt or a failure too.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
base=${VELKRAN4_FAULTS_BUILD:-build-faults}
list=${VELKRAN4_FAULTS_LIST:-scripts/planted_faults.txt}
case $list in /*) ;; *) list=$root/$list ;; esac
jobs=${VELKRAN4_JOBS:-$(nproc)}
quick=false
only=()
for arg in "$@"; do
  case $arg in
    --quick) quick=true ;;
    [0-9]*) only+=("$arg") ;;
    *)
      echo "planted_faults.sh: unknown argument $arg" >&2
      exit 2
      ;;
  esac
done
mkdir -p "$base"
base=$(cd "$base" && pwd)
tree=$base/tree
out=$base/out
scratch=$(mktemp -d)
planted=""
restore() {
  if [ -n "$planted" ]; then
    cp "$scratch/original" "$tree/$planted"
    planted=""
  fi
}
trap 'restore; rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

# The list, parsed and checked against the copy: one line per fault, tab-separated.
helper() { python3 - "$@" <<'EOF'
import os, shutil, subprocess, sys

def parse(path):
    """Blocks separated by blank lines; "key: value", or "key:" then lines "|text"."""
    faults, cur, key = [], None, None
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if line.startswith("#"):
            continue
        if not line.strip():
            cur, key = None, None
            continue
        if cur is None:
            cur = {"line": number, "pairs": [], "quick": False}
            faults.append(cur)
        if line.startswith("|"):
            if key not in ("find", "replace"):
                sys.exit(f"{path}:{number}: a '|' line belongs after find: or replace:")
            pair = cur["pairs"][-1]
            pair[key] = line[1:] if pair[key] is None else pair[key] + "\n" + line[1:]
            continue
        key, sep, value = line.partition(":")
        if not sep:
            sys.exit(f"{path}:{number}: not 'key: value'")
        value = value[1:] if value.startswith(" ") else value
        if key == "find":
            cur["pairs"].append({"find": value or None, "replace": None})
        elif key == "replace":
            if not cur["pairs"] or cur["pairs"][-1]["replace"] is not None:
                sys.exit(f"{path}:{number}: replace: without its find:")
            cur["pairs"][-1]["replace"] = value
        elif key in ("fault", "file", "tests"):
            cur[key] = value
        elif key == "quick":
            cur["quick"] = value == "yes"
        else:
            sys.exit(f"{path}:{number}: unknown key {key}")
    for n, f in enumerate(faults, 1):
        for k in ("fault", "file", "tests"):
            if k not in f:
                sys.exit(f"{path}:{f['line']}: fault {n} has no {k}:")
        if not f["pairs"] or any(p["find"] is None or p["replace"] is None for p in f["pairs"]):
            sys.exit(f"{path}:{f['line']}: fault {n} needs a find: and a replace: each")
    return faults

def planted_text(tree, n, f):
    text = open(os.path.join(tree, f["file"]), encoding="utf-8").read()
    for p in f["pairs"]:
        count = text.count(p["find"])
        if count != 1:
            how = "not found" if count == 0 else f"found {count} times"
            sys.exit(f"fault {n}: text {how} in {f['file']}: {p['find'].splitlines()[0].strip()}")
        text = text.replace(p["find"], p["replace"])
    return text

def sync(src, dst):
    names = subprocess.run(["git", "-C", src, "ls-files", "-z", "-co", "--exclude-standard"],
                           check=True, capture_output=True).stdout.decode().split("\0")
    wanted = {n for n in names if n and os.path.lexists(os.path.join(src, n))}
    for n in sorted(wanted):
        s, d = os.path.join(src, n), os.path.join(dst, n)
        os.makedirs(os.path.dirname(d), exist_ok=True)
        if os.path.islink(s):
            if not os.path.islink(d) or os.readlink(d) != os.readlink(s):
                if os.path.lexists(d):
                    os.remove(d)
                os.symlink(os.readlink(s), d)
            continue
        same = os.path.isfile(d) and not os.path.islink(d) and \
            open(s, "rb").read() == open(d, "rb").read()
        if not same:  # copied afresh, so that the build sees it newer than what it built
            if os.path.lexists(d):
                os.remove(d)
            shutil.copyfile(s, d)
        shutil.copymode(s, d)
    for top, dirs, files in os.walk(dst):
        for name in files:
            rel = os.path.relpath(os.path.join(top, name), dst)
            if rel not in wanted:
                os.remove(os.path.join(top, name))

command, args = sys.argv[1], sys.argv[2:]
if command == "sync":
    sync(*args)
elif command == "list":
    tree, path = args
    for n, f in enumerate(parse(path), 1):
        planted_text(tree, n, f)
        print("\t".join([str(n), f["file"], f["tests"], "yes" if f["quick"] else "no", f["fault"]]))
elif command == "plant":
    tree, path, n = args
    f = parse(path)[int(n) - 1]
    text = planted_text(tree, int(n), f)
    open(os.path.join(tree, f["file"]), "w", encoding="utf-8").write(text)
EOF
}

start=$SECONDS
mkdir -p "$tree"
helper sync "$root" "$tree"
helper list "$tree" "$list" >"$scratch/faults"

# The faults to plant, by number.
chosen=()
while IFS=$'\t' read -r n _ _ is_quick _; do
  if [ ${#only[@]} -gt 0 ]; then
    for o in "${only[@]}"; do [ "$o" = "$n" ] && chosen+=("$n"); done
  elif ! $quick || [ "$is_quick" = yes ]; then
    chosen+=("$n")
  fi
done <"$scratch/faults"
field() { awk -F'\t' -v n="$1" -v k="$2" '$1 == n { print $k }' "$scratch/faults"; }

# The failed tests of a ctest run, by name, from its summary.
failed_tests() { sed -n '/The following tests FAILED/,$p' "$1" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p'; }

cmake -S "$tree" -B "$out" -DVELKRAN4_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
build() { cmake --build "$out" -j "$jobs" >"$scratch/build" 2>&1; }

# Every test must pass before any fault is planted, or a failure would prove nothing (ctest's
# expressions take too few parentheses for the faults' own tests in one; the download of more
# lines than 32 bits count is no fault's and takes half a minute).
if ! build; then
  tail -n 30 "$scratch/build"
  echo "planted_faults.sh: the tree does not build" >&2
  exit 2
fi
if ! (cd "$out" && ctest -E "^outside\.long_download$" -j "$jobs" >"$scratch/baseline" 2>&1); then
  failed_tests "$scratch/baseline"
  echo "planted_faults.sh: these tests fail with no fault planted" >&2
  exit 2
fi

survived=()
caught=0
for n in "${chosen[@]}"; do
  file=$(field "$n" 2)
  tests=$(field "$n" 3)
  what=$(field "$n" 5)
  cp "$tree/$file" "$scratch/original"
  planted=$file
  helper plant "$tree" "$list" "$n"
  if ! build; then
    tail -n 30 "$scratch/build"
    echo "fault $n: does not build ($file): $what" >&2
    exit 2
  fi
  (cd "$out" && ctest -R "$tests" -j "$jobs" --no-tests=error --stop-on-failure \
    >"$scratch/run" 2>&1) && passed=true || passed=false
  restore
  if $passed; then
    echo "fault $n SURVIVED: $what"
    survived+=("$n")
  else
    by=$(failed_tests "$scratch/run" | head -n 3 | paste -sd, -)
    echo "fault $n caught by ${by:-its tests}: $what"
    caught=$((caught + 1))
  fi
done
# The copy built as it stands, so that the next run starts from a build of the tree.
build || true
echo "planted ${#chosen[@]} faults: $caught caught, ${#survived[@]} survived, in $((SECONDS - start)) s"
if [ ${#survived[@]} -gt 0 ]; then
  echo "planted_faults.sh: the suite let these faults pass: ${survived[*]}" >&2
  exit 1
fi
