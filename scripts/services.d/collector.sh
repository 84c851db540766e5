# The analytics collector and its dashboard (http://127.0.0.1:8081/dashboard): zanfara-server
# serving the collector side, on the same SQLite database as the backend.
SERVICE_PORT="${ZANFARA_COLLECTOR_PORT:-8081}"
service_build() {
  if [ ! -x "$ROOT/build/release/server/backend/zanfara-server" ]; then
    cmake --preset release >/dev/null && cmake --build --preset release --target zanfara-server >/dev/null
  fi
}
service_run() {
  exec "$ROOT/build/release/server/backend/zanfara-server" --collector-port "$SERVICE_PORT" --backend-port off \
    --data-dir "$ZANFARA_DATA_DIR"
}
service_ready() {
  curl -sf "http://127.0.0.1:$SERVICE_PORT/health" >/dev/null 2>&1
}
