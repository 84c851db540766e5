# The room server of online matches (server/rooms, Node). Settings: server/rooms --help.
SERVICE_PORT="${ZANFARA_ROOMS_PORT:-2567}"

service_build() {
  bash "$ROOT/scripts/setup.d/30-rooms.sh" >/dev/null
}

service_run() {
  cd "$ROOT/server/rooms" && ZANFARA_ROOMS_PORT="$SERVICE_PORT" exec node dist/main.js
}
