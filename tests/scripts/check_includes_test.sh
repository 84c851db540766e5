#!/usr/bin/env bash
# The include check on small trees that use the real tables: an allowed edge passes; an upward
# edge (quoted or angle), a relative include, a library the layer does not list, a header of no
# library and a folder missing from the table fail with a message naming the line.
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
  printf '#include %s\n' "$include" > "$root/src/$file"
  set +e
  out="$("$check" --root "$root" --quiet 2>&1)"
  status=$?
  set -e
  [ "$status" = "$expected" ] || fail "$name: exit $status, expected $expected: $out"
  if [ -n "$message" ]; then
    grep -qF -- "$message" <<<"$out" || fail "$name: no \"$message\" in: $out"
  fi
done <<'CASES'
down|ball/ball.cpp|"match/game_controller.h"|0|
down, angle|ball/ball.cpp|<match/game_controller.h>|0|
up|ball/ball.cpp|"online/network_manager.h"|1|src/ball/ball.cpp:1: ball (layer sim) includes "online/network_manager.h" of online (layer features)
up, angle|ball/ball.cpp|<online/network_manager.h>|1|ball (layer sim) includes "online/network_manager.h" of online
up, relative|ball/ball.cpp|"../online/network_manager.h"|1|"../online/network_manager.h" is a relative include; write it from the layer root: "online/network_manager.h"
down, relative|ball/ball.cpp|"../match/game_controller.h"|1|is a relative include
runtime knows the game|runtime/desktop/world_renderer.cpp|"match/game_controller.h"|1|runtime/desktop (layer desktop) includes
unknown folder|shop/store.cpp|"match/game_controller.h"|1|src/shop/ is not in the layer table
json everywhere|ball/ball.cpp|<nlohmann/json.hpp>|0|
standard library|ball/ball.cpp|<vector>|0|
SDL in the simulation|ball/ball.cpp|<SDL2/SDL.h>|1|ball (layer sim) includes <SDL2/SDL.h> of SDL2; the libraries layer sim may use: none
Beast in a feature|online/room.cpp|<boost/beast/core.hpp>|1|online (layer features) includes <boost/beast/core.hpp> of Boost
SDL in the desktop runtime|runtime/desktop/input.cpp|<SDL2/SDL.h>|0|
a header of no library|ball/ball.cpp|<X11/Xlib.h>|1|<X11/Xlib.h> belongs to no library of the library table
CASES
echo "check-includes: every case behaves"
