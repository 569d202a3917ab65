#!/usr/bin/env bash
# Sets up the machine, builds, and starts zef-master talking to a simulated panel over TCP:
# the simulator listens on a free loopback port, and the program runs in a fresh home folder
# whose zef.ini points its TCP link at it. The simulator stops when the program ends.
# ZEF_SKIN=N (or --skin N as the first arguments) starts it in skin N: 0 desktop, 1 and 2 touch.
# Other arguments go to zef-master.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEF_BUILD_DIR:-$here/build}
scenario=${ZEF_SCENARIO:-$here/sim/scenarios/gen1.json}
skin=${ZEF_SKIN:-0}
if [ "${1:-}" = "--skin" ] && [ $# -ge 2 ]; then
  skin=$2
  shift 2
fi
case "$skin" in
  ''|*[!0-9]*) echo "run: the skin is a number (0, 1 or 2), not '$skin'" >&2; exit 2 ;;
esac

"$here/scripts/setup.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zef-master zef-panel-sim

sim_exe="$build/sim/zef-panel-sim"
master_exe="$build/src/app/zef-master"

home=$(mktemp -d "${TMPDIR:-/tmp}/zef-home.XXXXXX")
sim_out="$home/simulator.log"
sim_pid=""

stop_simulator() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=""
}
trap stop_simulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Port 0: the simulator picks a free port and names it on its "listening tcp" line.
"$sim_exe" --tcp 127.0.0.1:0 --scenario "$scenario" >"$sim_out" 2>&1 &
sim_pid=$!

endpoint=""
for _ in $(seq 1 100); do
  endpoint=$(sed -n 's/^listening tcp \([^ ]*\)$/\1/p' "$sim_out" | head -n 1)
  [ -n "$endpoint" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ -z "$endpoint" ]; then
  echo "run: the simulator did not start:" >&2
  cat "$sim_out" >&2
  exit 1
fi
host=${endpoint%:*}
port=${endpoint##*:}

# A TCP link to the simulator, already confirmed so that the first connect goes straight to it.
printf '[Connected]\r\nTypeConnected=1\r\nIP=%s\r\nPort_IP=%s\r\nConnected=1\r\n[Skin]\r\nSkin=%s\r\n' \
  "$host" "$port" "$skin" >"$home/zef.ini"

echo "run: simulated panel at $endpoint, program folder $home, skin $skin"
status=0
"$master_exe" --home "$home" "$@" || status=$?
stop_simulator
exit "$status"
