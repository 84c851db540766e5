#!/usr/bin/env bash
# Figures, not a test: the load table. For each database, server thread count and script, RUNS
# runs of wrk against zanfara-server pinned with taskset; prints req/s min/median/max and the
# median p50 and p99, with a plain Node server (one process, and a cluster) on the same cores as
# the reference for the HTTP layer. The machine may be shared: the load average is printed with
# every row.
#
#   server/backend/bench/load_table.sh [sqlite] [postgres] [node]        (all by default)
#
# Settings: LOAD_BIN (the server binary; the build's by default), LOAD_THREADS ("1 4"),
# LOAD_SCRIPTS ("mix version"), LOAD_RUNS (3), LOAD_SECONDS (5), LOAD_CONNECTIONS (32),
# LOAD_FIRST_CORE (1: the server uses cores FIRST.., wrk the next four), BENCH_DEVICES (1000),
# LOAD_SERVER_ARGS (extra server flags; by default the plausibility checks off).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
HERE="$ROOT/server/backend/bench"
BIN="${LOAD_BIN:-$ROOT/build/release/server/backend/zanfara-server}"
[ -x "$BIN" ] || { echo "build first: cmake --build --preset release --target zanfara-server" >&2; exit 1; }
THREADS_LIST="${LOAD_THREADS:-1 4}"
SCRIPTS="${LOAD_SCRIPTS:-mix version}"
RUNS="${LOAD_RUNS:-3}"
SECS="${LOAD_SECONDS:-5}"
CONNS="${LOAD_CONNECTIONS:-32}"
FIRST="${LOAD_FIRST_CORE:-1}"
export BENCH_DEVICES="${BENCH_DEVICES:-1000}"
# The bench's matches end at once: the plausibility checks are off, as in run_bench.sh.
read -r -a EXTRA <<<"${LOAD_SERVER_ARGS:---least-match-seconds 0 --max-goals-per-minute 0}"
WORK="$(mktemp -d /tmp/zf-load-XXXXXX)"
SERVER_PID="" PG_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$PG_PID" ] && kill -INT "$PG_PID" 2>/dev/null && wait "$PG_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

cores() { echo "$1-$(($1 + $2 - 1))"; }
WRK_CORES="$(cores $((FIRST + 4)) 4)"
free_port() {
  local p
  while :; do p=$((20000 + RANDOM % 40000)); (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }; done
}
wait_http() { for _ in $(seq 200); do curl -s -o /dev/null "http://127.0.0.1:$1/$2" && return 0; sleep 0.05; done; return 1; }

start_server() {  # $1 database URL, $2 threads; a port taken meanwhile by another program: another one
  for _ in 1 2 3; do
    PORT="$(free_port)"
    taskset -c "$(cores "$FIRST" "$2")" "$BIN" --threads "$2" --rate-limit 0 --backend-port "$PORT" \
      --collector-port off --database "$1" "${EXTRA[@]}" >>"$WORK/server.log" 2>&1 &
    SERVER_PID=$!
    wait_http "$PORT" health && return 0
    kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null || true
  done
  echo "server did not start" >&2; tail "$WORK/server.log" >&2; exit 1
}
stop_server() { kill "$SERVER_PID"; wait "$SERVER_PID" || true; SERVER_PID=""; }

start_postgres() {
  local bin run=()
  bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
  mkdir -p "$WORK/pg"
  if [ "$(id -u)" = 0 ]; then chown postgres: "$WORK/pg"; chmod 755 "$WORK"; run=(setpriv --reuid=postgres --regid=postgres --init-groups); fi
  "${run[@]}" "$bin/initdb" -D "$WORK/pg/data" -U zanfara -A trust -E UTF8 --no-sync >/dev/null
  PG_PORT="$(free_port)"
  "${run[@]}" "$bin/postgres" -D "$WORK/pg/data" -k "$WORK/pg" -p "$PG_PORT" -c listen_addresses=127.0.0.1 \
    -c max_connections=100 >"$WORK/pg.log" 2>&1 &
  PG_PID=$!
  for _ in $(seq 100); do "$bin/pg_isready" -q -h 127.0.0.1 -p "$PG_PORT" && return 0; sleep 0.1; done
  echo "PostgreSQL did not start" >&2; exit 1
}

# One wrk run; prints "reqs p50_ms p99_ms".
wrk_run() {  # $1 port, $2 script (mix|version), $3 wrk threads
  local out args=()
  if [ "$2" = mix ]; then args=(-s "$HERE/mix.lua"); fi
  if [ "$2" = version ]; then args=(-s "$HERE/version.lua"); fi
  # A failed run (wrk's own error, say) is told on stderr and left out of the row.
  if ! out="$(taskset -c "$WRK_CORES" wrk -t"$3" -c"$CONNS" -d"${SECS}s" --latency "${args[@]}" "http://127.0.0.1:$1/" -- "$3" 2>&1)" ||
    ! grep -q 'Requests/sec' <<<"$out"; then
    echo "a run failed: $(head -c 400 <<<"$out")" >&2
    return 0
  fi
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec/ { r = $2 } / 50%/ { p50 = ms($2) } / 99%/ { p99 = ms($2) }
    END { printf "%d %.2f %.2f\n", r, p50, p99 }' <<<"$out"
}

# Summarises RUNS lines of "reqs p50 p99": req/s min, median, max; the median p50 and p99.
summary() {  # $1 label
  local lines
  lines="$(cat)"
  med() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  local r p50 p99
  r="$(cut -d' ' -f1 <<<"$lines" | sort -n | awk '{ v[NR] = $1 } END { printf "%d | %d | %d", v[1], v[int((NR + 1) / 2)], v[NR] }')"
  p50="$(cut -d' ' -f2 <<<"$lines" | med)"
  p99="$(cut -d' ' -f3 <<<"$lines" | med)"
  echo "| $1 | $r | $p50 | $p99 | $(cut -d' ' -f1 /proc/loadavg) |"
}

seed() {  # $1 port
  export SEED_OUT="$WORK/seed.txt"
  : >"$SEED_OUT"
  wrk -t8 -c8 -d"${LOAD_SEED_SECONDS:-6}s" -s "$HERE/seed.lua" "http://127.0.0.1:$1/" -- 8 >/dev/null 2>"$WORK/seed.err" ||
    echo "seeding failed: $(head -c 400 "$WORK/seed.err")" >&2
}

table_for() {  # $1 database label, $2 URL maker
  for t in $THREADS_LIST; do
    for script in $SCRIPTS; do
      for _ in $(seq "$RUNS"); do
        local url
        url="$($2)"
        start_server "$url" "$t"
        [ "$script" = mix ] && seed "$PORT"
        wrk_run "$PORT" "$script" "$([ "$t" -gt 1 ] && echo 4 || echo 2)"
        stop_server
      done | summary "$1 | $t | $script"
    done
  done
}

# A fresh database for each run (called in a subshell, so the name is made unique by the clock).
sqlite_url() { echo "sqlite:$WORK/bench-$(date +%s%N).db"; }
pg_url() {
  local name
  name="b$(date +%s%N)"
  "$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)/createdb" -h 127.0.0.1 -p "$PG_PORT" -U zanfara "$name"
  echo "postgresql://zanfara@127.0.0.1:$PG_PORT/$name"
}

node_rows() {
  for t in $THREADS_LIST; do
    for _ in $(seq "$RUNS"); do
      PORT="$(free_port)"
      taskset -c "$(cores "$FIRST" "$t")" node "$HERE/node_reference.js" "$PORT" "$t" >/dev/null 2>&1 &
      SERVER_PID=$!
      wait_http "$PORT" "" || { echo "node did not start" >&2; exit 1; }
      wrk_run "$PORT" version "$([ "$t" -gt 1 ] && echo 4 || echo 2)"
      kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=""
    done | summary "node | $t | version"
  done
}

what=("$@")
((${#what[@]})) || what=(sqlite postgres node)
echo "$(nproc) cores; server on cores $FIRST.., wrk on $WRK_CORES; $RUNS runs of ${SECS}s, $CONNS connections, $BENCH_DEVICES accounts"
echo "| database | threads | script | req/s min | median | max | p50 ms | p99 ms | load |"
echo "|---|---|---|---|---|---|---|---|---|"
for w in "${what[@]}"; do
  case "$w" in
    sqlite) table_for sqlite sqlite_url ;;
    postgres) start_postgres; table_for postgres pg_url ;;
    node) node_rows ;;
    *) echo "unknown part $w" >&2; exit 2 ;;
  esac
done
