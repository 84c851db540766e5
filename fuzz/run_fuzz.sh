#!/bin/sh
# Builds the room client's fuzz targets with clang and runs each from the seed corpus made of the
# captured frames, for a time or for a number of inputs.
# Usage: fuzz/run_fuzz.sh BUILD_DIR SECONDS_PER_TARGET [-- libFuzzer flags]
#        fuzz/run_fuzz.sh BUILD_DIR --runs INPUTS_PER_TARGET [-- libFuzzer flags]
# (the long mode: for example --runs 10000000; a target stops early only on a finding).
# Fails when a target finds a crash, a leak or undefined behaviour: the targets are built to stop
# at the first sanitizer report, and a log that holds one fails the run whatever the exit code.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
if [ "${1:-}" = "--runs" ]; then
  limit="-runs=$2"
  what="$2 inputs"
  shift 2
else
  limit="-max_total_time=$1"
  what="$1 s"
  shift
fi
[ "${1:-}" = "--" ] && shift
mkdir -p "$build"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is not installed (scripts/setup.d/40-roomclient.packages)" >&2
  exit 1
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j4 >"$build/build.log" 2>&1 || { tail -50 "$build/build.log" >&2; exit 1; }
python3 "$here/seed_corpus.py" "$here/../tests/runtime/room/fixtures" "$build/seeds"
status=0
for target in state message matchmake; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== room_${target}_fuzz: $what"
  if ! "$build/room_${target}_fuzz" "$limit" -print_final_stats=1 -artifact_prefix="$build/crash-${target}-" \
       "$@" "$corpus" "$build/seeds/$target" >"$build/$target.log" 2>&1; then
    status=1
    tail -40 "$build/$target.log"
  elif grep -q "runtime error:\|ERROR: AddressSanitizer\|ERROR: LeakSanitizer" "$build/$target.log"; then
    status=1
    grep -m 5 -A 5 "runtime error:\|ERROR: AddressSanitizer\|ERROR: LeakSanitizer" "$build/$target.log"
  fi
  grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|Done [0-9]+ runs" "$build/$target.log" || true
done
exit $status
