#!/usr/bin/env bash
# Cross-builds the Windows program with its tests (mingw-w64) and runs every test under Wine:
# the unit tests and the end-to-end cases, as scripts/test.sh does for this system's build.
# Installs what it needs where this machine lacks it (Debian; run as root).
set -eu
cd "$(dirname "$0")/.."
need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v cmake >/dev/null || need+=(cmake)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# A prefix of the build's own, made before any test compares what a program prints on
# standard error (its first run there prints set-up messages), and one server kept running for
# all of them. Without winedbg a crash exits 5 instead of starting a debugger that exits 0.
build=build-windows
export WINEDEBUG=-all WINEARCH=win64 WINEPREFIX=$PWD/$build/wine-prefix
export WINEDLLOVERRIDES=winedbg.exe=d
unset DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot --init >/dev/null 2>&1

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVELKRAN4_TESTS=ON \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")
