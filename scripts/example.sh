#!/usr/bin/env bash
# Builds velkran4 and converts the shipped example into a fresh folder, out/example.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DVELKRAN4_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target velkran4
rm -rf out/example
mkdir -p out/example
cp examples/velkran4.cfg out/example/
cd out/example
../../build/src/velkran4 ../../examples/elements.txt
echo
echo "Written to out/example:"
ls -l keps.dat atts.dat rxtx.dat
