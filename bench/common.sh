# What bench/run.sh and bench/select.sh share, sourced by both: the python3 that has the sgp4
# module, what the build is of, and the release build of velkran4 with the benchmark's tools.

# The peer's parse needs a python3 with the sgp4 module (Debian: python3-sgp4), which a python3
# of its own ahead on PATH may lack; without one, sgp4_py stays empty and its columns too.
sgp4_py=""
for py in "${PYTHON3:-}" python3 /usr/bin/python3; do
  [ -n "$py" ] && command -v "$py" >/dev/null 2>&1 || continue
  if "$py" -c 'import sgp4.omm' >/dev/null 2>&1; then sgp4_py=$(command -v "$py"); break; fi
done

# What is built: the tree as it stands when the build starts.
commit=$(git -C "$repo" log -1 --format=%h 2>/dev/null || echo unknown)
if [ -n "$(git -C "$repo" status --porcelain -- src 2>/dev/null)" ]; then
  commit="$commit with uncommitted changes in src/"
fi

# build_bench TARGET...: the release build in $build, of these targets.
build_bench() {
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKRAN4_BENCH=ON \
    -DVELKRAN4_TESTS=OFF >/dev/null
  cmake --build "$build" -j 3 --target "$@" >/dev/null
}
