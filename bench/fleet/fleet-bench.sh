#!/usr/bin/env bash
# Reading many panels at once: PANELS (default 14) zef-panel-sim processes, each a full panel
# (sim/scenarios/full14.json: 14 meters, every archive full), read by `zefctl fleet` with
# --jobs 1 and --jobs 2 into fresh homes, RUNS times each: wall time min/median/max
# and the speed-up (default 5 runs). HOURLY=1 reads the hourly archives too. Run by hand:
#   bench/fleet/fleet-bench.sh [BUILD_DIR]
set -euo pipefail

build=${1:-build}
zefctl=$(realpath "$build/src/cli/zefctl")
sim=$(realpath "$build/sim/zef-panel-sim")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
panels=${PANELS:-14}
runs=${RUNS:-5}
work=${BENCH_DIR:-/var/tmp/zef-fleet-bench}
hourly=()
[ "${HOURLY:-0}" = 1 ] && hourly=(--hourly)

rm -rf "$work"
mkdir -p "$work"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait; rm -rf "$work"' EXIT
: >"$work/panels.txt"
for ((i = 1; i <= panels; ++i)); do
  "$sim" --tcp 127.0.0.1:0 --scenario "$source_dir/sim/scenarios/full14.json" --seed "$i" >"$work/sim$i.out" 2>&1 &
  pids+=($!)
done
for ((i = 1; i <= panels; ++i)); do
  until grep -qs '^listening tcp' "$work/sim$i.out"; do sleep 0.1; done
  echo "panel$i tcp $(awk '/^listening tcp/ {print $3; exit}' "$work/sim$i.out")" >>"$work/panels.txt"
done
echo "$panels simulated panels (full14.json), cores: $(nproc), homes on $(df -T "$work" | awk 'NR==2 {print $2}')"

declare -A times
for jobs in 1 2; do
  for ((r = 1; r <= runs; ++r)); do
    rm -rf "$work/homes"
    t0=$(date +%s.%N)
    "$zefctl" fleet --panels "$work/panels.txt" --root "$work/homes" --jobs "$jobs" "${hourly[@]}" \
      >"$work/summary-$jobs-$r.txt" 2>/dev/null || { echo "fleet failed:"; cat "$work/summary-$jobs-$r.txt"; exit 1; }
    t1=$(date +%s.%N)
    times[$jobs]+="$(echo "$t1 - $t0" | bc -l) "
    echo "jobs $jobs run $r: $(echo "$t1 - $t0" | bc -l) s" >&2
  done
done
records=$(awk -F'\t' 'NR > 1 {n += $3} END {print n}' "$work/summary-1-1.txt")
median() { printf '%s\n' $1 | sort -g | awk '{t[NR]=$1} END {print t[int((NR+1)/2)]}'; }
for jobs in 1 2; do
  printf '%s\n' ${times[$jobs]} | sort -g | awk -v j="$jobs" -v n="$records" '
    { t[NR] = $1 } END { printf "  --jobs %d: s min %.2f median %.2f max %.2f   (%d records, %.0f records/s at the median)\n",
                          j, t[1], t[int((NR+1)/2)], t[NR], n, n / t[int((NR+1)/2)] }'
done
echo "  speed-up of the medians: $(echo "$(median "${times[1]}") / $(median "${times[2]}")" | bc -l | cut -c1-5)"
