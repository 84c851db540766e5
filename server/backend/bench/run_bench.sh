#!/usr/bin/env bash
# Figures, not a test: requests per second and latency of zanfara-server on one core for a
# realistic mix of the game's requests, on SQLite and on PostgreSQL, and the cost of the
# leaderboard with 1,000,000 accounts. Needs wrk, sqlite3 and PostgreSQL (scripts/setup.sh).
#
#   server/backend/bench/run_bench.sh [sqlite|postgres|leaderboard|pg-leaderboard ...]   (all by default)
#
# Settings: BENCH_CORE (the server's cores, 1; 1-4 for four), BENCH_WRK_CORES (wrk's, 2-3),
# BENCH_SECONDS (10), BENCH_CONNECTIONS (16), BENCH_DEVICES (1000), BENCH_THREADS (the server's
# threads, 1), BENCH_ACCOUNTS (the leaderboard's accounts, 1000000), BENCH_LB_CONNECTIONS (the
# leaderboard's connections, 4). The bench's matches end at once, so the server runs with the
# plausibility checks off (BENCH_SERVER_ARGS).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
HERE="$ROOT/server/backend/bench"
BIN="$ROOT/build/release/server/backend/zanfara-server"
[ -x "$BIN" ] || { echo "build first: cmake --build --preset release --target zanfara-server" >&2; exit 1; }
CORE="${BENCH_CORE:-1}"
WRK_CORES="${BENCH_WRK_CORES:-2-3}"
SECONDS_RUN="${BENCH_SECONDS:-10}"
CONNECTIONS="${BENCH_CONNECTIONS:-16}"
export BENCH_DEVICES="${BENCH_DEVICES:-1000}"
ACCOUNTS="${BENCH_ACCOUNTS:-1000000}"
LB_CONNECTIONS="${BENCH_LB_CONNECTIONS:-4}"
read -r -a SERVER_ARGS <<<"${BENCH_SERVER_ARGS:---least-match-seconds 0 --max-goals-per-minute 0}"
WORK="$(mktemp -d /tmp/zf-bench-XXXXXX)"
SERVER_PID=""
PG_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$PG_PID" ] && kill -INT "$PG_PID" 2>/dev/null && sleep 1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}

start_server() {  # $1 database URL
  PORT="$(free_port)"
  taskset -c "$CORE" "$BIN" --threads "${BENCH_THREADS:-1}" --rate-limit 0 --backend-port "$PORT" --collector-port off \
    --database "$1" "${SERVER_ARGS[@]}" >>"$WORK/server.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$PORT/health" >/dev/null && return 0; sleep 0.1; done
  echo "server did not start:" >&2; tail "$WORK/server.log" >&2; exit 1
}
stop_server() { kill "$SERVER_PID"; wait "$SERVER_PID" || true; SERVER_PID=""; }

mix() {  # $1 label, $2 database URL
  start_server "$2"
  export SEED_OUT="$WORK/seed-$1.txt"
  : >"$SEED_OUT"
  wrk -t8 -c8 -d"${BENCH_SEED_SECONDS:-4}s" -s "$HERE/seed.lua" "http://127.0.0.1:$PORT/" -- 8 >/dev/null
  echo "== $1: mix of $BENCH_DEVICES accounts, $(grep -c '^M' "$SEED_OUT") started matches; server on core $CORE, ${BENCH_THREADS:-1} thread(s)"
  taskset -c "$WRK_CORES" wrk -t1 -c"$CONNECTIONS" -d"${SECONDS_RUN}s" --latency -s "$HERE/mix.lua" \
    "http://127.0.0.1:$PORT/" | grep -E 'Requests/sec|Latency|50%|90%|99%|Non-2xx|Socket errors'
  stop_server
}

start_postgres() {
  local bin
  bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
  local run=()
  mkdir -p "$WORK/pg"
  if [ "$(id -u)" = 0 ]; then chown postgres: "$WORK/pg"; chmod 755 "$WORK"; run=(setpriv --reuid=postgres --regid=postgres --init-groups); fi
  "${run[@]}" "$bin/initdb" -D "$WORK/pg/data" -U zanfara -A trust -E UTF8 --no-sync >/dev/null
  PG_PORT="$(free_port)"
  "${run[@]}" "$bin/postgres" -D "$WORK/pg/data" -k "$WORK/pg" -p "$PG_PORT" -c listen_addresses=127.0.0.1 \
    -c max_connections=50 >"$WORK/pg.log" 2>&1 &
  PG_PID=$!
  for _ in $(seq 100); do "$bin/pg_isready" -q -h 127.0.0.1 -p "$PG_PORT" && return 0; sleep 0.1; done
  echo "PostgreSQL did not start" >&2; exit 1
}

leaderboard() {
  local db="$WORK/million.db"
  start_server "sqlite:$db"; stop_server  # the schema
  echo "== leaderboard with $ACCOUNTS accounts (SQLite), ${BENCH_THREADS:-1} thread(s) on core(s) $CORE; filling..."
  sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $ACCOUNTS)
    INSERT INTO accounts (device_id, session, username, username_key, goals, games_played, country, created_at)
    SELECT 'm' || i, 'session' || i, 'Player' || i, 'player' || i, abs(random()) % 5000, abs(random()) % 300,
           'English', 0 FROM n;
    DELETE FROM goal_counts;
    INSERT INTO goal_counts (goals, accounts) SELECT goals, COUNT(*) FROM accounts GROUP BY goals;"
  local top bottom
  top="$(sqlite3 "$db" "SELECT session FROM accounts ORDER BY goals DESC, id LIMIT 1")"
  bottom="$(sqlite3 "$db" "SELECT session FROM accounts ORDER BY goals, id DESC LIMIT 1")"
  start_server "sqlite:$db"
  for who in top bottom; do
    export BENCH_SESSION="${!who}"
    echo "-- the $who player (my_position $(curl -s -XPOST "http://127.0.0.1:$PORT/?request=get_goals_leaderboard_alltime_v2" \
      -d "{\"session\":\"$BENCH_SESSION\"}" | grep -o '"my_position":[0-9]*' | cut -d: -f2))"
    taskset -c "$WRK_CORES" wrk -t2 -c"$LB_CONNECTIONS" -d5s --latency -s "$HERE/leaderboard.lua" "http://127.0.0.1:$PORT/" |
      grep -E 'Requests/sec|50%|99%'
  done
  stop_server
}

pg_leaderboard() {
  start_postgres
  local url="postgresql://zanfara@127.0.0.1:$PG_PORT/postgres"
  start_server "$url"; stop_server  # the schema
  echo "== leaderboard with $ACCOUNTS accounts (PostgreSQL), ${BENCH_THREADS:-1} thread(s) on core(s) $CORE; filling..."
  local psql=("$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)/psql" -qAt -h 127.0.0.1 -p "$PG_PORT" -U zanfara postgres)
  "${psql[@]}" -c "INSERT INTO accounts (device_id, session, username, username_key, goals, games_played, country,
      created_at) SELECT 'm' || i, 'session' || i, 'Player' || i, 'player' || i, floor(random() * 5000),
      floor(random() * 300), 'English', 0 FROM generate_series(1, $ACCOUNTS) i;
    DELETE FROM goal_counts;
    INSERT INTO goal_counts (goals, accounts) SELECT goals, COUNT(*) FROM accounts GROUP BY goals;
    ANALYZE;" >/dev/null
  local top bottom
  top="$("${psql[@]}" -c "SELECT session FROM accounts ORDER BY goals DESC, id LIMIT 1")"
  bottom="$("${psql[@]}" -c "SELECT session FROM accounts ORDER BY goals, id DESC LIMIT 1")"
  start_server "$url"
  for who in top bottom; do
    export BENCH_SESSION="${!who}"
    echo "-- the $who player"
    taskset -c "$WRK_CORES" wrk -t2 -c"$LB_CONNECTIONS" -d5s --latency -s "$HERE/leaderboard.lua" "http://127.0.0.1:$PORT/" |
      grep -E 'Requests/sec|50%|99%'
  done
  stop_server
}

what=("$@")
((${#what[@]})) || what=(sqlite postgres leaderboard pg-leaderboard)
for w in "${what[@]}"; do
  case "$w" in
    sqlite) mix sqlite "sqlite:$WORK/bench.db" ;;
    postgres) start_postgres; mix postgres "postgresql://zanfara@127.0.0.1:$PG_PORT/postgres" ;;
    leaderboard) leaderboard ;;
    pg-leaderboard) pg_leaderboard ;;
    *) echo "unknown bench $w" >&2; exit 2 ;;
  esac
done
