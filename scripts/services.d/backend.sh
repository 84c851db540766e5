# The game's backend: zanfara-server serving the backend routes, SQLite in $ZANFARA_DATA_DIR.
SERVICE_PORT="${ZANFARA_BACKEND_PORT:-8080}"
service_build() {
  if [ ! -x "$ROOT/build/release/server/backend/zanfara-server" ]; then
    cmake --preset release >/dev/null && cmake --build --preset release --target zanfara-server >/dev/null
  fi
}
service_run() {
  exec "$ROOT/build/release/server/backend/zanfara-server" --backend-port "$SERVICE_PORT" --collector-port off \
    --data-dir "$ZANFARA_DATA_DIR"
}
service_ready() {
  curl -sf "http://127.0.0.1:$SERVICE_PORT/health" >/dev/null 2>&1
}
