#!/usr/bin/env bash
# Builds velkran4 with its tests twice, plainly and under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test in both builds.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
jobs=$(nproc)
cmake -S . -B build -DVELKRAN4_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
cmake -S . -B build-sanitize -DVELKRAN4_TESTS=ON -DVELKRAN4_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs")
