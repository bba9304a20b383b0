#!/usr/bin/env bash
# Builds velkran4 with its tests twice, plainly and under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test in both builds; then names each skipped test
# with its reason and ends with the totals: a line for each build, and last, alone on its line,
# "N passed, N failed" over both (", N skipped" after it where any were), which CI reads.
# Both builds' tests run even where the first build's fail; the status is 1 if any failed.
#   VELKRAN4_JOBS   build and test jobs (default: nproc)
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
jobs=${VELKRAN4_JOBS:-$(nproc)}
status=0
cmake -S . -B build -DVELKRAN4_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
rm -f build/junit.xml build-sanitize/junit.xml
(cd build && ctest --output-on-failure -j "$jobs" --output-junit junit.xml) || status=1
cmake -S . -B build-sanitize -DVELKRAN4_TESTS=ON -DVELKRAN4_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" --output-junit junit.xml) || status=1
python3 scripts/test_report.py plain=build/junit.xml sanitizers=build-sanitize/junit.xml || status=1
exit $status
