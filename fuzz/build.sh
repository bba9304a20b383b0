#!/usr/bin/env bash
# Builds the fuzz targets into fuzz/build with clang++, installing on a Debian machine what
# that needs (clang, its libFuzzer runtime, cmake, make) where it is missing. run.sh and
# replay.sh start with this.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cxx=${CXX_FUZZ:-clang++}

install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$@"
}

need=()
command -v "$cxx" >/dev/null || need+=(clang)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
# The program's reader of OMM in XML.
[ -f /usr/include/expat.h ] || need+=(libexpat1-dev)
if [ ${#need[@]} -gt 0 ]; then install "${need[@]}"; fi
# libFuzzer comes apart from clang, in libclang-rt-<version>-dev.
runtime=$("$cxx" -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a
if [ ! -f "$runtime" ]; then
  version=$("$cxx" -dumpversion | cut -d. -f1)
  install "libclang-rt-$version-dev"
fi

cmake -S "$here" -B "$here/build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$here/build" -j "${FUZZ_BUILD_JOBS:-4}"
