#!/usr/bin/env bash
# Static checks: clang-tidy (checks in .clang-tidy), cppcheck, and the layout of .clang-format.
set -eu
cd "$(dirname "$0")/.."
need=()
command -v clang-tidy >/dev/null || need+=(clang-tidy)
command -v clang-format >/dev/null || need+=(clang-format)
command -v cppcheck >/dev/null || need+=(cppcheck)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi

sources=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' 'fuzz/*.h')
echo "clang-format"
clang-format --dry-run --Werror $sources

echo "cppcheck"
cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr \
  --error-exitcode=1 --quiet -I src $(git ls-files 'src/*.cpp')

echo "clang-tidy"
cmake -S . -B build-lint -DVELKRAN4_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
if ! report=$(clang-tidy -p build-lint --quiet $(git ls-files 'src/*.cpp') 2>&1); then
  printf '%s\n' "$report" | grep -v "warnings generated"
  exit 1
fi
echo "lint: clean"
