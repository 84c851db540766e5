# The room server of online matches (server/rooms, Node). Settings: server/rooms --help.
SERVICE_PORT="${ZANFARA_ROOMS_PORT:-2567}"

service_build() {
  bash "$ROOT/scripts/setup.d/30-rooms.sh" >/dev/null
}

# The web server on this machine passes /rooms/ on with the player's address in
# X-Forwarded-For: without trusting it, every browser player would share its address's limits.
service_run() {
  cd "$ROOT/server/rooms" &&
    ZANFARA_ROOMS_PORT="$SERVICE_PORT" ZANFARA_ROOMS_TRUSTED_PROXIES="${ZANFARA_ROOMS_TRUSTED_PROXIES:-127.0.0.1,::1}" \
      exec node dist/main.js
}
