# The web server of the browser build: nginx, as the user who runs it, serving build/web/site
# and proxying the backend, the collector and the room server under the same origin
# (web/nginx/nginx.conf.in). ZANFARA_WEB_LISTEN=0.0.0.0 (or the machine's address) lets phones
# on the same network reach it.
SERVICE_PORT="${ZANFARA_WEB_PORT:-8088}"
service_build() {
  if [ ! -f "$ROOT/build/web/site/zanfara.wasm" ]; then
    cmake --preset web >/dev/null && cmake --build --preset web >/dev/null
  fi
}
service_run() {
  local dir="${ZANFARA_SERVICES_DIR:-${XDG_STATE_HOME:-$HOME/.local/state}/zanfara/services}/web-nginx"
  # HTTPS on ZANFARA_WEB_TLS_PORT: with ZANFARA_WEB_CERT and ZANFARA_WEB_KEY, or a self-signed
  # certificate made once for this machine's addresses (docs/web.md).
  if [ -n "${ZANFARA_WEB_TLS_PORT:-}" ] && [ -z "${ZANFARA_WEB_CERT:-}" ]; then
    local certs="${dir%/*}/web-certs"
    # shellcheck disable=SC2046
    "$ROOT/web/nginx/make-cert" "$certs" $(hostname -I 2>/dev/null || true) >&2
    export ZANFARA_WEB_CERT="$certs/zanfara.crt" ZANFARA_WEB_KEY="$certs/zanfara.key"
  fi
  exec "$ROOT/web/nginx/run" "$dir" "$ROOT/build/web/site" "$SERVICE_PORT" "${ZANFARA_WEB_LISTEN:-127.0.0.1}"
}
service_ready() {
  curl -sf -o /dev/null "http://127.0.0.1:$SERVICE_PORT/index.html" >/dev/null 2>&1
}
