#!/usr/bin/env bash
# Static checks: the house that the includes draw, no package host and no path of this machine
# in the tree, clang-format's layout (.clang-format), cppcheck and clang-tidy (checks in
# .clang-tidy).
set -eu
cd "$(dirname "$0")/.."
need=()
command -v clang-tidy >/dev/null || need+=(clang-tidy)
command -v clang-format >/dev/null || need+=(clang-format)
command -v cppcheck >/dev/null || need+=(cppcheck)
command -v python3 >/dev/null || need+=(python3)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi

echo "house"
python3 scripts/house.py src
echo "package hosts"
bash scripts/package_hosts.sh
echo "machine paths"
bash scripts/machine_paths.sh
# Each of the three fails on what it is there to find: a planted upward include, a circle, a
# planted host, and a planted path of the checkout and of a temporary folder; the last passes
# what names no file of a machine.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src/platform" "$scratch/src/station" "$scratch/src/driver"
echo '#include "driver/a.h"' >"$scratch/src/platform/a.h"
echo '#include "driver/b.h"' >"$scratch/src/driver/a.h"
echo '#include "driver/a.h"' >"$scratch/src/driver/b.h"
python3 scripts/house.py "$scratch/src" 2>"$scratch/house" || true
if ! grep -q 'from a floor above it' "$scratch/house" || ! grep -q 'in a circle' "$scratch/house"
then
  echo "lint: house.py passed an upward include or a circle" >&2
  exit 1
fi
host=$(bash scripts/package_hosts.sh --list | head -n 1)
if [ -n "$host" ]; then
  git init -q "$scratch/repo"
  echo "deb-src http://$host/ main" >"$scratch/repo/planted"
  git -C "$scratch/repo" add planted
  if bash scripts/package_hosts.sh "$scratch/repo" >/dev/null; then
    echo "lint: package_hosts.sh passed a planted host" >&2
    exit 1
  fi
fi
git init -q "$scratch/paths"
printf '%s\n' 'mktemp /tmp/velkran4.XXXXXX' 'work=${TMPDIR:-/tmp}/velkran4' 'build/tmp/x' \
  '"$scratch/root"' >"$scratch/paths/fine"
git -C "$scratch/paths" add fine
if ! bash scripts/machine_paths.sh "$scratch/paths" >"$scratch/paths.out"; then
  cat "$scratch/paths.out" >&2
  echo "lint: machine_paths.sh failed on paths that name no file of a machine" >&2
  exit 1
fi
echo "cd $(git -C "$scratch/paths" rev-parse --show-toplevel)/build" >"$scratch/paths/planted"
git -C "$scratch/paths" add planted
if bash scripts/machine_paths.sh "$scratch/paths" >"$scratch/paths.out" 2>&1 ||
   ! grep -q "names the checkout's folder" "$scratch/paths.out"; then
  echo "lint: machine_paths.sh passed a planted path of the checkout" >&2
  exit 1
fi
tmp=tmp  # the path put together here, so that this file names none itself
echo "valgrind --callgrind-out-file=/$tmp/cg.out" >"$scratch/paths/planted"
if bash scripts/machine_paths.sh "$scratch/paths" >"$scratch/paths.out" 2>&1 ||
   ! grep -q "names a file in a temporary folder" "$scratch/paths.out"; then
  echo "lint: machine_paths.sh passed a planted path in a temporary folder" >&2
  exit 1
fi

sources=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp' \
  'fuzz/*.h')
echo "clang-format"
clang-format --dry-run --Werror $sources

# The files of one system are checked as that system's build compiles them.
posix=$(git ls-files 'src/*.cpp' | grep -v '_windows\.cpp$')
windows=$(git ls-files 'src/*.cpp' | grep -v '_posix\.cpp$')
echo "cppcheck"
cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr \
  --error-exitcode=1 --quiet -I src -U_WIN32 $posix
cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr \
  --error-exitcode=1 --quiet -I src --platform=win64 -D_WIN32 $(grep '_windows\.cpp$' <<< "$windows")

tidy() {
  local build=$1
  shift
  if ! report=$(clang-tidy -p "$build" --quiet "$@" 2>&1); then
    printf '%s\n' "$report" | grep -v "warnings generated"
    exit 1
  fi
}
echo "clang-tidy"
cmake -S . -B build-lint -DVELKRAN4_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
tidy build-lint $posix
# For Windows, clang takes mingw-w64's C and C++ library headers, but not GCC's own (its
# intrinsics), for which it has its own.
toolchain=()
[ -f build-lint-windows/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake)
# The Windows build compiles Debian's expat sources in; windows.sh fetches them.
expat=$(VELKRAN4_WINDOWS_BUILD=build-lint-windows bash scripts/windows.sh --expat-source)
cmake -S . -B build-lint-windows "${toolchain[@]}" -DVELKRAN4_TESTS=OFF \
  -DVELKRAN4_EXPAT_SOURCE="$expat" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
headers=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
for dir in $(echo | x86_64-w64-mingw32-g++-posix -E -x c++ - -v 2>&1 |
             sed -n '/search starts here/,/End of search/p' | grep '^ /.*c++'); do
  headers+=("--extra-arg=-isystem$dir")
done
headers+=(--extra-arg=-isystem/usr/x86_64-w64-mingw32/include)
tidy build-lint-windows "${headers[@]}" $windows
echo "lint: clean"
