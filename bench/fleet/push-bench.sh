#!/usr/bin/env bash
# Pushing a big store into PostgreSQL: `zefctl push` of the cached store of ROWS records
# (default 1 000 000; made by bench_store_scale in ~/.cache/zef-bench/rows-ROWS) into a
# throwaway cluster, RUNS times each (default 5), min/median/max in records per second:
#   - push with COPY into empty tables;
#   - the second push of the same store (every record already there);
#   - push --no-copy (multi-row INSERT ... ON CONFLICT) into empty tables;
#   - the reference: psql's \copy of the same rows (a CSV of them) into a table of the same
#     shape and primary key, without conflict handling.
# The cluster lives in BENCH_DIR (default /var/tmp/zef-push-bench, kept off tmpfs: its file
# system is printed), with the server's default durability settings. Run by hand:
#   bench/fleet/push-bench.sh [BUILD_DIR]
set -euo pipefail

build=${1:-build}
zefctl=$(realpath "$build/src/cli/zefctl")
rows=${ROWS:-1000000}
runs=${RUNS:-5}
cache=${ZEF_BENCH_CACHE:-$HOME/.cache/zef-bench}
home=$cache/rows-$rows
bench=${BENCH_DIR:-/var/tmp/zef-push-bench}
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)

if [ ! -f "$home/data/data.d" ]; then
  echo "no store of $rows records in $home: make it with $build/bench/store/bench_store_scale $rows" >&2
  exit 2
fi

rm -rf "$bench"
mkdir -p "$bench/pg"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$bench/pg"
  chmod 755 "$bench"
  run_as=(runuser -u nobody --)
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"${run_as[@]}" "$pgbin/initdb" -D "$bench/pg/data" -U zef --auth=trust -E UTF8 --locale=C >/dev/null
"${run_as[@]}" "$pgbin/pg_ctl" -D "$bench/pg/data" -l "$bench/pg/log" -w \
  -o "-p $port -k $bench/pg -c listen_addresses=127.0.0.1" start >/dev/null
trap '"${run_as[@]}" "$pgbin/pg_ctl" -D "$bench/pg/data" -m fast -w stop >/dev/null; rm -rf "$bench"' EXIT
url="postgresql://zef@127.0.0.1:$port/postgres"
sql() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -h "$bench/pg" -p "$port" -U zef -d postgres -v ON_ERROR_STOP=1 "$@"; }

echo "store: $home/data/data.d ($rows records); cluster: $bench ($(df -T "$bench" | awk 'NR==2 {print $2}'))"
echo "server: $("$pgbin/postgres" --version); cores: $(nproc); runs: $runs"

seconds() {  # runs the command, prints its wall time in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
report() {  # name, then the seconds of each run
  local name=$1; shift
  printf '%s\n' "$@" | sort -g | awk -v n="$rows" -v name="$name" '
    { t[NR] = $1 }
    END { printf "  %-38s records/s  min %9.0f  median %9.0f  max %9.0f   (s: %.2f %.2f %.2f)\n",
                 name, n / t[NR], n / t[int((NR + 1) / 2)], n / t[1], t[1], t[int((NR + 1) / 2)], t[NR] }'
}
drop() { sql -c "DROP TABLE IF EXISTS archive_records, archive_meters, zef_schema, reference" ; }

copy=() again=() nocopy=() reference=()
for ((r = 1; r <= runs; ++r)); do
  drop
  copy+=("$(seconds "$zefctl" --home "$home" --quiet push --db "$url")")
  again+=("$(seconds "$zefctl" --home "$home" --quiet push --db "$url")")
  if [ ! -f "$bench/rows.csv" ]; then
    sql -c "\\copy archive_records TO '$bench/rows.csv' WITH (FORMAT csv)"
  fi
  drop
  nocopy+=("$(seconds "$zefctl" --home "$home" --quiet push --db "$url" --no-copy)")
  sql -c "CREATE TABLE reference (LIKE archive_records INCLUDING ALL)"
  reference+=("$(seconds sql -c "\\copy reference FROM '$bench/rows.csv' WITH (FORMAT csv)")")
  echo "run $r: copy ${copy[-1]} s, again ${again[-1]} s, no-copy ${nocopy[-1]} s, psql \\copy ${reference[-1]} s" >&2
done
report "push (COPY, batches of 20000)" "${copy[@]}"
report "push again (all already there)" "${again[@]}"
report "push --no-copy (INSERT ... ON CONFLICT)" "${nocopy[@]}"
report "psql \\copy of the rows' CSV (reference)" "${reference[@]}"
