#!/bin/bash
# scripts/check-sim-order on small trees: a wrong-way include inside the simulation and a cycle
# between other folders are refused with the file and line; a one-way tree passes.
set -u
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-sim-order"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

tree() {  # tree NAME: a project root with the sim row rules, ball, match
  mkdir -p "$tmp/$1/docs" "$tmp/$1/src/rules" "$tmp/$1/src/ball" "$tmp/$1/src/match" "$tmp/$1/src/ui" "$tmp/$1/src/online"
  printf '| Layer | Folders | May include the layers |\n|---|---|---|\n| sim | `rules` `ball` `match` | engine |\n' \
    > "$tmp/$1/docs/architecture.md"
  printf '#pragma once\n' > "$tmp/$1/src/rules/side.h"
  printf '#include "rules/side.h"\n' > "$tmp/$1/src/ball/ball.h"
  printf '#include "ball/ball.h"\n#include "rules/side.h"\n' > "$tmp/$1/src/match/game.h"
  printf '#include "match/game.h"\n' > "$tmp/$1/src/ui/view.h"
  printf '#include "ui/view.h"\n' > "$tmp/$1/src/online/room.h"
}
expect() {  # expect CODE TEXT NAME: the script's exit code and a line of its output
  out=$("$script" --root "$tmp/$3" 2>&1)
  code=$?
  if [ "$code" != "$1" ] || ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL $3: wanted exit $1 and \"$2\", got exit $code:"
    echo "$out"
    fail=1
  fi
}

tree good
expect 0 "go one way" good

tree backwards
printf '#include "rules/side.h"\n#include <match/game.h>\n' > "$tmp/backwards/src/ball/ball.h"
expect 1 "src/ball/ball.h:2: ball/ includes match/, which comes after it" backwards

tree round
printf '#include "online/room.h"\n' >> "$tmp/round/src/ui/view.h"
expect 1 "the folders include each other round: online -> ui -> online" round

[ "$fail" = 0 ] && echo "check-sim-order cases: 3 passed"
exit "$fail"
