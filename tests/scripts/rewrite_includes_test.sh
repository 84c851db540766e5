#!/usr/bin/env bash
# scripts/rewrite-includes moves every mapped include, leaves the others, and changes nothing
# the second time.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/sample.cpp" <<'CPP'
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/input.h"
#include "platform/json.h"
#include "match/ball.h"
// "platform/ui.h" in a comment stays
#include "platform/ui.h"
CPP
cat >"$work/expected.cpp" <<'CPP'
#include "engine/engine.h"
#include "engine/physics.h"
#include "platform/input.h"
#include "engine/json.h"
#include "match/ball.h"
// "platform/ui.h" in a comment stays
#include "engine/ui.h"
CPP

out="$("$root/scripts/rewrite-includes" "$work/sample.cpp")"
diff -u "$work/expected.cpp" "$work/sample.cpp"
grep -q "1 file(s) rewritten" <<<"$out" || { echo "unexpected report: $out"; exit 1; }

out="$("$root/scripts/rewrite-includes" "$work/sample.cpp")"
diff -u "$work/expected.cpp" "$work/sample.cpp"
grep -q "0 file(s) rewritten" <<<"$out" || { echo "second run changed something: $out"; exit 1; }
echo "rewrite-includes: ok"
