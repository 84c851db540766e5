#!/usr/bin/env bash
# Figures, not a test: the size of SQLite's write-ahead log while the bench's mix runs for
# SOAK_SECONDS (600) with SOAK_CONNECTIONS (8) connections; prints the log's size at a few
# moments, its largest and median size, and the database's size at the end.
#
#   server/backend/bench/wal_soak.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
HERE="$ROOT/server/backend/bench"
WORK="$(mktemp -d /tmp/zf-wal-soak-XXXXXX)"
cp "$ROOT/build/release/server/backend/zanfara-server" "$WORK/"
SECS="${SOAK_SECONDS:-600}"
CONNS="${SOAK_CONNECTIONS:-8}"
PORT=$((20000 + RANDOM % 40000))
SERVER_PID="" WRK_PID=""
cleanup() {
  [ -n "$WRK_PID" ] && kill "$WRK_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
"$WORK/zanfara-server" --threads 4 --rate-limit 0 --backend-port "$PORT" --collector-port off \
  --least-match-seconds 0 --max-goals-per-minute 0 --database "sqlite:$WORK/soak.db" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$PORT/health" >/dev/null && break; sleep 0.1; done
export SEED_OUT="$WORK/seed.txt" BENCH_DEVICES="${BENCH_DEVICES:-1000}"
: >"$SEED_OUT"
# Enough started matches for the whole soak's match ends.
wrk -t8 -c8 -d"${SOAK_SEED_SECONDS:-20}s" -s "$HERE/seed.lua" "http://127.0.0.1:$PORT/" -- 8 >/dev/null
wrk -t2 -c"$CONNS" -d"${SECS}s" -s "$HERE/mix.lua" "http://127.0.0.1:$PORT/" -- 2 >"$WORK/wrk.txt" &
WRK_PID=$!
sizes=()
for s in $(seq 1 "$SECS"); do
  sleep 1
  sizes+=("$(stat -c %s "$WORK/soak.db-wal" 2>/dev/null || echo 0)")
  case "$s" in 5 | 30 | 60 | 120 | 300 | 600) echo "at ${s}s: log $((${sizes[-1]} / 1024)) KiB, load $(cut -d' ' -f1 /proc/loadavg)" ;; esac
done
wait "$WRK_PID" || true
WRK_PID=""
printf '%s\n' "${sizes[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  printf "log size over %d samples: median %d KiB, largest %d KiB\n", NR, v[int((NR + 1) / 2)] / 1024, v[NR] / 1024 }'
echo "database $(($(stat -c %s "$WORK/soak.db") / 1024 / 1024)) MiB; $(grep -E 'Requests/sec' "$WORK/wrk.txt")"
