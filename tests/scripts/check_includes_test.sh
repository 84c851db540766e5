#!/usr/bin/env bash
# The include check on small trees that use the real layer table: an allowed edge passes, an
# upward edge and a folder missing from the table fail with a message naming the line.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
check="$here/scripts/check-includes"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

tree() {  # tree NAME: a root with the real table and two headers
  local root="$tmp/$1"
  mkdir -p "$root/docs" "$root/src/ball" "$root/src/match" "$root/src/online"
  cp "$here/docs/architecture.md" "$root/docs/"
  echo '#pragma once' > "$root/src/match/game_controller.h"
  echo '#pragma once' > "$root/src/online/network_manager.h"
  echo "$root"
}
fail() { echo "FAIL: $*" >&2; exit 1; }

# case               file                     include                        expected  message
while IFS='|' read -r name file include expected message; do
  root="$(tree "$name")"
  mkdir -p "$(dirname "$root/src/$file")"
  printf '#include "%s"\n' "$include" > "$root/src/$file"
  set +e
  out="$("$check" --root "$root" --quiet 2>&1)"
  status=$?
  set -e
  [ "$status" = "$expected" ] || fail "$name: exit $status, expected $expected: $out"
  if [ -n "$message" ]; then
    grep -qF -- "$message" <<<"$out" || fail "$name: no \"$message\" in: $out"
  fi
done <<'CASES'
down|ball/ball.cpp|match/game_controller.h|0|
up|ball/ball.cpp|online/network_manager.h|1|src/ball/ball.cpp:1: ball (layer sim) includes "online/network_manager.h" of online (layer features)
runtime knows the game|runtime/desktop/world_renderer.cpp|match/game_controller.h|1|runtime/desktop (layer desktop) includes
unknown folder|shop/store.cpp|match/game_controller.h|1|src/shop/ is not in the layer table
external header|ball/ball.cpp|nlohmann/json.hpp|0|
CASES
echo "check-includes: every case behaves"
