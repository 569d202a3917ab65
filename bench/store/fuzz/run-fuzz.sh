#!/usr/bin/env bash
# Builds a fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it for a while.
# Not part of the test suite (clang is needed here only).
#   bench/store/fuzz/run-fuzz.sh [TARGET] [seconds]   (default: store 120)
# Targets: store (table files and statements), cell (meter-list answers), descriptor (archive
# descriptors and the reading plan), record (archive records and their stored rows), broker
# (the broker's envelope), ini (zef.ini).
# Crash inputs land in $ZEF_FUZZ_DIR/TARGET/artifacts (default /tmp/zef-fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
target=${1:-store}
seconds=${2:-120}
work=${ZEF_FUZZ_DIR:-/tmp/zef-fuzz}/$target
mkdir -p "$work/corpus" "$work/artifacts"

store_sources=(
  "$root/src/store/StoreDateTime.cpp" "$root/src/store/Cp1251.cpp" "$root/src/store/TableFormat.cpp"
  "$root/src/store/AtomicFile.cpp" "$root/src/store/TStoreDatabase.cpp" "$root/src/store/TStoreTable.cpp"
  "$root/src/store/QueryParser.cpp" "$root/src/store/TStoreQuery.cpp"
)
answer_sources=(
  "${store_sources[@]}" "$root/src/archives/ArchiveRecords.cpp" "$root/src/archives/ArchiveStore.cpp"
  "$root/src/archives/ArchiveReadPlan.cpp" "$root/src/link/Frames.cpp" "$root/src/link/BrokerEnvelope.cpp"
  "$root/src/panel/MeterTable.cpp" "$root/src/app/IniDocument.cpp"
)
seed() { printf '%b' "$2" > "$work/corpus/$1"; }
case "$target" in
  store)
    sources=("${store_sources[@]}" "$here/StoreFuzz.cpp"); defines=()
    # Seeds: an empty table, a table with rows of several types, and statements.
    desc='XXX.Vd5 i\x12XXX.Date t\x12XXX.Txt s\x12XXX.Bin o\x12\x14'
    seed table-empty "\x00\x3b\x00\x00\x00S\x00\x00\x00\x00\x04\x00\x00\x00\x2a\x00\x00\x00$desc"
    seed table-rows "\x00\x70\x00\x00\x00S\x02\x00\x00\x00\x04\x00\x00\x00\x2a\x00\x00\x00$desc*\x02\x00hi\x04\x08\x04\x04\x45\x23\x01\x00\x00\x00\x2c\x84\x5d\x40\xcb\x42\x03\x00\x00\x00abc\x02\x00\x00\x00\xff\xfe\x00\x00\x00\x00"
    seed query-archive '\x01select Date,Vd5,D1 from sample where Vd5=-2000 and Date>="01.03.24 00:00:00" and Date<="16.03.24"'
    seed query-fields "\x01SELECT s.Txt AS t, Bin, L, B, Dd, V, E, S FROM 'sample.d' s WHERE Txt <> 'x''y' AND B = TRUE AND Vd5 > D1 AND E <> NULL"
    ;;
  cell|descriptor|record|broker|ini)
    number=$(case "$target" in cell) echo 1;; descriptor) echo 2;; record) echo 3;; broker) echo 4;; ini) echo 5;; esac)
    sources=("${answer_sources[@]}" "$here/AnswerFuzz.cpp"); defines=(-DZEF_FUZZ_TARGET="$number")
    # A cell with a meter and a full wrapped daily ring, a record, an envelope, an ini.
    descriptor='\x08\x00\x03\x00\x02\x00\x01\x03\x24\x00\x00\x00\x04\x03\x24\x24\x00\x00\x64\x00\x00\x00\x00\x00'
    seed cell "\x00\x03\x80\x00\x45\x23\x01\x00\x02\x21\x13\x01$descriptor$descriptor"
    seed descriptor "$descriptor\x29\x00\x15\x03\x24\x00\x24\x00\x00"
    seed record "\x02\x01\x15\x03\x24\x01\x13\x05\x09\x00\x00\x80\x3f\x00\x00\xc0\x7f"
    seed broker "\x01\x41\x01\x00\x00\x00\x08\x00\x00\x02\x00\x03\x02\x00\x00\x00\x10\x00\x12\x34"
    seed ini "[Connected]\r\nIP=192.168.0.5\r\nPort_IP=10001\r\n; note\r\n[Archive]\r\nStartDate=01.03.2024\r\n"
    ;;
  *) echo "run-fuzz: unknown target $target" >&2; exit 2 ;;
esac

binary="$work/${target}_fuzz"
if [ ! -x "$binary" ] || [ -n "$(find "${sources[@]}" "$root/src" -newer "$binary" -print -quit)" ]; then
  echo "building $binary" >&2
  clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    "${defines[@]}" -I"$root/src" $(pkg-config --cflags Qt6Core) "${sources[@]}" $(pkg-config --libs Qt6Core) \
    -o "$binary"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
