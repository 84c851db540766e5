#!/usr/bin/env bash
# Figures, not a test: the dashboard with EVENTS events (1,000,000 and 10,000,000 by default)
# spread over 14 days and 2 % as many players: how long the background roll-up takes to catch
# up from nothing, the page's and the JSON's time (median and largest of 20), and get_menu's
# rate alone, while 8 viewers reload the page every 2 s (4 pages a second, as the page's
# readers do), and while they reload it without pause. The server runs on cores 1-5
# (four request threads and the dashboard's), wrk on 6-9 and the viewers on 10-13.
#
#   server/backend/bench/dashboard_page.sh [EVENTS ...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
WORK="$(mktemp -d /tmp/zf-dashboard-XXXXXX)"
cp "$ROOT/build/release/server/backend/zanfara-server" "$WORK/"
BIN="$WORK/zanfara-server"
SERVER_PID="" VIEWERS=()
cleanup() {
  for v in "${VIEWERS[@]}"; do kill "$v" 2>/dev/null || true; done
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
HASH="$(echo 'dashboard bench password' | "$BIN" --hash-password)"
port() { echo $((20000 + RANDOM % 40000)); }

run() {  # $1 events
  local db="$WORK/d$1.db" bp cp dp
  bp="$(port)" cp="$(port)" dp="$(port)"
  "$BIN" --database "sqlite:$db" --backend-port "$bp" --collector-port off >/dev/null 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$bp/health" >/dev/null && break; sleep 0.1; done
  kill "$SERVER_PID"; wait "$SERVER_PID" || true
  local now players
  now="$(date +%s)"
  players=$(($1 / 50))
  sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $1 - 1)
    INSERT INTO events (source, game_id, event, player_id, created_at)
    SELECT 'collector', 'zanfara',
           CASE i % 5 WHEN 0 THEN 'game:started' WHEN 1 THEN 'game:ended' WHEN 2 THEN 'popup:leaderboard'
                      WHEN 3 THEN 'popup:feedback' ELSE 'deep_link:invite' END,
           'p' || (abs(random()) % $players), $now - 14 * 86400 + (i * 14 * 86400) / $1 FROM n;"
  local t0 t1
  t0="$(date +%s.%N)"
  taskset -c 1-5 "$BIN" --database "sqlite:$db" --backend-port "$bp" --collector-port "$cp" --dashboard-port "$dp" \
    --dashboard-password-hash "$HASH" --rollup-seconds 1 --rollup-lag-seconds 0 --rate-limit 0 >"$WORK/server.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$dp/health" >/dev/null && break; sleep 0.1; done
  local jar="$WORK/jar"
  curl -s -c "$jar" -o /dev/null -d 'password=dashboard+bench+password' "http://127.0.0.1:$dp/login"
  until [ "$(curl -s -b "$jar" "http://127.0.0.1:$dp/dashboard.json" | grep -o '"rolled_up_until":[0-9]*' | cut -d: -f2)" -ge "$now" ] 2>/dev/null; do
    sleep 0.5
  done
  t1="$(date +%s.%N)"
  echo "== $1 events, $players players: rolled up from nothing in $(echo "$t1 - $t0" | bc) s (load $(cut -d' ' -f1 /proc/loadavg))"
  for path in dashboard dashboard.json; do
    for _ in $(seq 20); do curl -s -b "$jar" -o /dev/null -w '%{time_total}\n' "http://127.0.0.1:$dp/$path"; done |
      sort -g | awk -v p="$path" '{ v[NR] = $1 * 1000 } END { printf "  /%s: median %.2f ms, largest %.2f ms\n", p, v[int((NR + 1) / 2)], v[NR] }'
  done
  curl -s -o /dev/null -XPOST "http://127.0.0.1:$bp/?request=create_or_get_account" \
    -d '{"device_id":"menu","device_key":"k","device_type":"Unknown","country":"English","version":"0.1.0"}'
  local lua="$WORK/menu.lua"
  echo 'function request() return wrk.format("POST", "/?request=get_menu", nil, "{\"device_id\":\"menu\"}") end' >"$lua"
  echo "  get_menu alone: $(taskset -c 6-9 wrk -t2 -c8 -d5s -s "$lua" "http://127.0.0.1:$bp/" | grep Requests/sec)"
  for pause in 2 0; do
    for _ in $(seq 8); do
      (while :; do taskset -c 10-13 curl -s -b "$jar" -o /dev/null "http://127.0.0.1:$dp/dashboard"; sleep "$pause"; done) &
      VIEWERS+=($!)
    done
    echo "  get_menu with 8 viewers reloading the page every ${pause} s: $(taskset -c 6-9 wrk -t2 -c8 -d5s -s "$lua" "http://127.0.0.1:$bp/" | grep Requests/sec)"
    for v in "${VIEWERS[@]}"; do kill "$v" 2>/dev/null || true; done
    VIEWERS=()
  done
  kill "$SERVER_PID"; wait "$SERVER_PID" || true
  SERVER_PID=""
  rm -f "$db"*
}

sizes=("$@")
((${#sizes[@]})) || sizes=(1000000 10000000)
for n in "${sizes[@]}"; do run "$n"; done
