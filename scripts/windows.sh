#!/usr/bin/env bash
# Cross-builds the Windows program with its tests (mingw-w64) and runs every test under Wine:
# the unit tests and the end-to-end cases, as scripts/test.sh does for this system's build.
# Installs what it needs where this machine lacks it (Debian; run as root). The build goes into
# build-windows/, or the folder of the repository that VELKRAN4_WINDOWS_BUILD names.
#   windows.sh [--jobs N]       builds and runs the tests with N jobs (default: VELKRAN4_JOBS,
#                               else nproc)
#   windows.sh --expat-source   only fetches expat's sources and prints their folder, for
#                               another configure of the Windows build (the lint's)
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build=${VELKRAN4_WINDOWS_BUILD:-build-windows}
jobs=${VELKRAN4_JOBS:-$(nproc)}
expat_only=false
while [ $# -gt 0 ]; do
  case $1 in
    --expat-source) expat_only=true ;;
    --jobs | -j)
      [ $# -ge 2 ] || { echo "windows.sh: $1 needs a number of jobs" >&2; exit 2; }
      jobs=$2
      shift
      ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    *) echo "windows.sh: unknown argument $1 (--jobs N, --expat-source)" >&2; exit 2 ;;
  esac
  shift
done
case $jobs in
  '' | *[!0-9]* | 0)
    echo "windows.sh: the number of jobs must be a whole number above 0" >&2
    exit 2
    ;;
esac

install_missing() {
  if [ $# -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$@"
  fi
}

# Debian has no expat for mingw: its own source package, Debian's patches applied, which the
# build compiles into the program. Fetched once into the build folder through a sources list,
# package lists and cache of its own, so that the system's APT state is left as it was.
expat=$build/expat-source
fetch_expat() {
  [ -f "$expat/unpacked/expat/CMakeLists.txt" ] && return
  command -v dpkg-source >/dev/null || install_missing dpkg-dev
  rm -rf "$expat"
  mkdir -p "$expat/lists/partial" "$expat/cache"
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  # The archives that this machine's own package configuration uses, as source archives.
  apt-get indextargets --no-release-info \
    --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null |
    awk -v release="$codename" '$1 == "deb" && $3 == release && $4 == "main" {
      print "deb-src " $2 " " $3 " " $4 }' | sort -u >"$expat/sources.list"
  if [ ! -s "$expat/sources.list" ]; then
    echo "windows.sh: apt's sources lists name no archive of $codename main (no deb line)," \
      "so Debian's expat source package cannot be fetched" >&2
    exit 1
  fi
  local apt=(-o "Dir::Etc::SourceList=$PWD/$expat/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$PWD/$expat/lists" -o "Dir::Cache=$PWD/$expat/cache")
  if ! { apt-get "${apt[@]}" update &&
    (cd "$expat" && apt-get "${apt[@]}" source --download-only expat) &&
    dpkg-source -x "$expat"/expat_*.dsc "$expat/unpacked"; } >"$expat/fetch.log" 2>&1; then
    cat "$expat/fetch.log" >&2
    echo "windows.sh: could not fetch and unpack Debian's expat source package" >&2
    exit 1
  fi
}
if $expat_only; then
  fetch_expat
  echo "$PWD/$expat/unpacked/expat"
  exit 0
fi

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || need+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v cmake >/dev/null || need+=(cmake)
command -v unzip >/dev/null || need+=(unzip)
command -v python3 >/dev/null || need+=(python3)  # a terminal for the key pause
command -v mandoc >/dev/null || need+=(mandoc)  # the man pages in the ZIP, as HTML
command -v dpkg-source >/dev/null || need+=(dpkg-dev)  # expat's source package, unpacked
install_missing "${need[@]}"
fetch_expat

# A prefix of the build's own, made before any test compares what a program prints on
# standard error (its first run there prints set-up messages), and one server kept running for
# all of them. Without winedbg a crash exits 5 instead of starting a debugger that exits 0.
export WINEDEBUG=-all WINEARCH=win64 WINEPREFIX=$PWD/$build/wine-prefix
export WINEDLLOVERRIDES=winedbg.exe=d
unset DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot --init >/dev/null 2>&1

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVELKRAN4_TESTS=ON \
  -DCMAKE_BUILD_TYPE=Release -DVELKRAN4_EXPAT_SOURCE="$PWD/$expat/unpacked/expat" >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")

# Linked statically: the program imports from no DLL but the system's own.
dlls=$(x86_64-w64-mingw32-objdump -p "$build/src/velkran4.exe" | sed -n 's/^\s*DLL Name: //p' | sort)
for dll in $dlls; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll | shell32.dll) ;;
    *) echo "windows.sh: velkran4.exe needs $dll, which is not the system's own" >&2; exit 1 ;;
  esac
done
echo "windows.sh: velkran4.exe imports only from" $dlls

# The ZIP: its program, run under Wine on the example, writes what the build's own does.
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/velkran4-*-win64.zip)
scratch=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch/zip"
for f in velkran4.exe README.md GUIDE.md examples/elements.txt examples/velkran4.cfg examples/daily.bat \
    examples/daily.sh velkran4.1.html velkran4.cfg.5.html; do
  [ -f "$scratch/zip/$f" ] || { echo "windows.sh: $f is not in $(basename "$zip")" >&2; exit 1; }
done
for who in zip build; do
  mkdir "$scratch/$who-run"
  cp examples/elements.txt examples/velkran4.cfg "$scratch/$who-run/"
done
(cd "$scratch/zip-run" && wine "$scratch/zip/velkran4.exe" elements.txt > out)
(cd "$scratch/build-run" && wine "$root/$build/src/velkran4.exe" elements.txt > out)
for f in out keps.dat atts.dat rxtx.dat; do
  cmp "$scratch/zip-run/$f" "$scratch/build-run/$f" ||
    { echo "windows.sh: the zipped program's $f differs from the build's" >&2; exit 1; }
done
echo "windows.sh: $(basename "$zip") runs the example as the build does"
