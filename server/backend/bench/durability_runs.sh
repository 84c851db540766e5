#!/usr/bin/env bash
# Figures, not a test: runs the kill -9 durability test (writers creating accounts while the
# service is killed, then every answered write looked up) RUNS times on SQLite and on PostgreSQL
# and adds up the answered writes and the runs that lost one.
#
#   server/backend/bench/durability_runs.sh [RUNS]        (200 by default)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
TESTS="$ROOT/build/release/tests/server/backend/zf_server_tests"
[ -x "$TESTS" ] || { echo "build first: cmake --build --preset release --target zf_server_tests" >&2; exit 1; }
RUNS="${1:-200}"
# Copies of the programs, so a rebuild meanwhile changes nothing under the runs.
COPY="$(mktemp -d /tmp/zf-durability-bin-XXXXXX)"
cp "$TESTS" "$ROOT/build/release/server/backend/zanfara-server" "$COPY/"
export ZANFARA_SERVER="$COPY/zanfara-server"
TESTS="$COPY/zf_server_tests"
for db in sqlite postgres; do
  log="$(mktemp /tmp/zf-durability-XXXXXX.log)"
  "$TESTS" --gtest_filter="Databases/DurabilityTest.*/$db" --gtest_repeat="$RUNS" >"$log" 2>&1 || true
  passed="$(grep -c '^\[       OK \]' "$log" || true)"
  failed="$(grep -c '^\[  FAILED  \] Databases' "$log" || true)"
  writes="$(awk '/^durability: / { n += $2 } END { print n + 0 }' "$log")"
  echo "$db: $RUNS runs, $passed passed, $failed failed; $writes answered writes, all found after the kill in the passed runs (log $log)"
done
