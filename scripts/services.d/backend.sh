# The game's backend: zanfara-server serving the backend routes, SQLite in $ZANFARA_DATA_DIR.
SERVICE_PORT="${ZANFARA_BACKEND_PORT:-8080}"
service_build() {
  if [ ! -x "$ROOT/build/release/server/backend/zanfara-server" ]; then
    cmake --preset release >/dev/null && cmake --build --preset release --target zanfara-server >/dev/null
  fi
}
# It listens on this machine only, behind the web server, which adds the player's address to
# X-Forwarded-For: the rate limit counts that address (ZANFARA_TRUST_FORWARDED_FOR=off to not).
service_run() {
  exec "$ROOT/build/release/server/backend/zanfara-server" --backend-port "$SERVICE_PORT" --collector-port off \
    --data-dir "$ZANFARA_DATA_DIR" --trust-forwarded-for "${ZANFARA_TRUST_FORWARDED_FOR:-on}"
}
service_ready() {
  curl -sf "http://127.0.0.1:$SERVICE_PORT/health" >/dev/null 2>&1
}
