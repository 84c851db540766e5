# The analytics collector and its dashboard: zanfara-server serving the collector side, on the
# same SQLite database as the backend. The dashboard (http://127.0.0.1:8082/dashboard) is on
# only when ZANFARA_DASHBOARD_PASSWORD_HASH holds the hash of an operator password
# (zanfara-server --hash-password prints it).
SERVICE_PORT="${ZANFARA_COLLECTOR_PORT:-8081}"
service_build() {
  if [ ! -x "$ROOT/build/release/server/backend/zanfara-server" ]; then
    cmake --preset release >/dev/null && cmake --build --preset release --target zanfara-server >/dev/null
  fi
}
# Behind the web server, as the backend (backend.sh): the rate limit counts the player's address.
service_run() {
  exec "$ROOT/build/release/server/backend/zanfara-server" --collector-port "$SERVICE_PORT" --backend-port off \
    --dashboard-port "${ZANFARA_DASHBOARD_PORT:-8082}" --data-dir "$ZANFARA_DATA_DIR" \
    --trust-forwarded-for "${ZANFARA_TRUST_FORWARDED_FOR:-on}"
}
service_ready() {
  curl -sf "http://127.0.0.1:$SERVICE_PORT/health" >/dev/null 2>&1
}
