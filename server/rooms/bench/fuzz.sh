#!/usr/bin/env bash
# The long mode of the room server's message fuzzing: many frames against one real server.
#   bench/fuzz.sh [frames] [seed]        (defaults: 1000000 frames, seed 1)
set -euo pipefail
cd "$(dirname "$0")/.."
ZANFARA_ROOMS_FUZZ_FRAMES="${1:-1000000}" ZANFARA_ROOMS_FUZZ_SEED="${2:-1}" \
  exec node --require tsx/cjs test/fuzz.test.ts
