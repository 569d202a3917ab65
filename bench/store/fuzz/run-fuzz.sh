#!/usr/bin/env bash
# Builds the table store fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs
# it for a while. Not part of the test suite.
#   bench/store/fuzz/run-fuzz.sh [seconds]   (default 120)
# Crash inputs land in $ZEF_FUZZ_DIR/artifacts (default /tmp/zef-store-fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
seconds=${1:-120}
work=${ZEF_FUZZ_DIR:-/tmp/zef-store-fuzz}
mkdir -p "$work/corpus" "$work/artifacts"

sources=(
  "$root/src/store/StoreDateTime.cpp" "$root/src/store/Cp1251.cpp" "$root/src/store/TableFormat.cpp"
  "$root/src/store/AtomicFile.cpp" "$root/src/store/TStoreDatabase.cpp" "$root/src/store/TStoreTable.cpp"
  "$root/src/store/QueryParser.cpp" "$root/src/store/TStoreQuery.cpp" "$here/StoreFuzz.cpp"
)
binary="$work/store_fuzz"
if [ ! -x "$binary" ] || [ -n "$(find "${sources[@]}" "$root/src/store" -newer "$binary" -print -quit)" ]; then
  echo "building $binary" >&2
  clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" $(pkg-config --cflags Qt6Core) "${sources[@]}" $(pkg-config --libs Qt6Core) -o "$binary"
fi

# Seeds: an empty table, a table with rows of several types, and statements.
seed() { printf '%b' "$2" > "$work/corpus/$1"; }
desc='XXX.Vd5 i\x12XXX.Date t\x12XXX.Txt s\x12XXX.Bin o\x12\x14'
seed table-empty "\x00\x3b\x00\x00\x00S\x00\x00\x00\x00\x04\x00\x00\x00\x2a\x00\x00\x00$desc"
seed table-rows "\x00\x70\x00\x00\x00S\x02\x00\x00\x00\x04\x00\x00\x00\x2a\x00\x00\x00$desc*\x02\x00hi\x04\x08\x04\x04\x45\x23\x01\x00\x00\x00\x2c\x84\x5d\x40\xcb\x42\x03\x00\x00\x00abc\x02\x00\x00\x00\xff\xfe\x00\x00\x00\x00"
seed query-archive '\x01select Date,Vd5,D1 from sample where Vd5=-2000 and Date>="01.03.24 00:00:00" and Date<="16.03.24"'
seed query-fields "\x01SELECT s.Txt AS t, Bin, L, B, Dd, V, E, S FROM 'sample.d' s WHERE Txt <> 'x''y' AND B = TRUE AND Vd5 > D1 AND E <> NULL"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
