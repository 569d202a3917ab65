#!/usr/bin/env bash
# The kill test against the real programs: zef-panel-sim plays a full panel, zefctl reads every
# archive (hourly included) into a fresh home once undisturbed and once killed with SIGKILL at
# random moments and started again each time; the second store must end byte for byte as the
# first (data.d and vd5.d), open, with no temporary copy or lock left.
#   scripts/kill-test.sh [KILLS] [SEED]   (defaults 10 and 3; ZEF_SCENARIO, ZEF_BUILD_DIR)
# The tests run the same check in-process (tests/cli/KillTest.cpp).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEF_BUILD_DIR:-$here/build}
scenario=${ZEF_SCENARIO:-$here/sim/scenarios/full14.json}
kills=${1:-10}
seed=${2:-3}
sim_exe="$build/sim/zef-panel-sim"
ctl_exe="$build/src/cli/zefctl"
for exe in "$sim_exe" "$ctl_exe"; do
  [ -x "$exe" ] || { echo "kill-test: $exe is missing (build first)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zef-kill.XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$sim_exe" --tcp 127.0.0.1:0 --scenario "$scenario" --seed "$seed" >"$work/sim.log" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening tcp [^ ]*:\([0-9]*\)$/\1/p' "$work/sim.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "kill-test: the simulator did not start" >&2; cat "$work/sim.log" >&2; exit 1; }

ctl_args() {
  echo --home "$1" --quiet --link tcp --host 127.0.0.1 --tcp-port "$port" --timeout 1000 --wait-byte 1 \
    read-archives --hourly
}
read_archives() {
  # shellcheck disable=SC2046
  "$ctl_exe" $(ctl_args "$1") >/dev/null
}

start=$(date +%s%N)
read_archives "$work/reference"
full_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "kill-test: undisturbed reading $full_ms ms"

RANDOM=$seed
hit=0
for i in $(seq 1 "$kills"); do
  ms=$(( 30 + RANDOM % (full_ms / 10 + 1) ))
  # shellcheck disable=SC2046
  "$ctl_exe" $(ctl_args "$work/home") >/dev/null &
  pid=$!
  sleep "$(printf '0.%03d' "$ms")"
  if kill -KILL "$pid" 2>/dev/null; then
    hit=$((hit + 1))
  fi
  wait "$pid" 2>/dev/null || true
  echo "kill-test: kill $i at $ms ms"
done
read_archives "$work/home"

status=0
for table in data.d vd5.d; do
  if cmp -s "$work/reference/data/$table" "$work/home/data/$table"; then
    echo "kill-test: $table identical ($(stat -c %s "$work/home/data/$table") bytes)"
  else
    echo "kill-test: $table DIFFERS" >&2
    status=1
  fi
done
# Besides the tables only the index of data.d (derived from it) may be there.
left=$(cd "$work/home/data" && ls -A | grep -v -x -e data.d -e vd5.d -e data.d.zix || true)
if [ -n "$left" ]; then
  echo "kill-test: left in data/: $left" >&2
  status=1
fi
echo "kill-test: $hit of $kills kills came while the reading ran"
if "$ctl_exe" --home "$work/home" --quiet show 520000 2 01.01.2000 31.12.2060 >/dev/null; then
  echo "kill-test: the store opens"
else
  echo "kill-test: the store does not open" >&2
  status=1
fi
exit $status
