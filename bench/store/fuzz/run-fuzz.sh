#!/usr/bin/env bash
# Builds a fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it for a while.
#   bench/store/fuzz/run-fuzz.sh [TARGET] [seconds]   (default: store 120)
# Targets: store (table files and statements), cell (meter-list answers), descriptor (archive
# descriptors and the reading plan), record (archive records and their stored rows), broker
# (the broker's envelope), ini (zef.ini).
# The targets are the project's own CMake targets (bench/store/fuzz/CMakeLists.txt), built in
# $ZEF_FUZZ_BUILD (default build-fuzz) with -DZEF_FUZZ=ON; the corpus starts from the seeds in
# bench/store/fuzz/seeds. Crash inputs land in $ZEF_FUZZ_DIR/TARGET/artifacts (default
# /tmp/zef-fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
target=${1:-store}
seconds=${2:-120}
case "$target" in
  store|cell|descriptor|record|broker|ini) ;;
  *) echo "run-fuzz: unknown target $target" >&2; exit 2 ;;
esac
build=${ZEF_FUZZ_BUILD:-$root/build-fuzz}
work=${ZEF_FUZZ_DIR:-/tmp/zef-fuzz}/$target
mkdir -p "$work/corpus" "$work/artifacts"
cp -n "$here/seeds/$target/"* "$work/corpus/" 2>/dev/null || true

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEF_FUZZ=ON -DZEF_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz_$target"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec "$build/bench/store/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
