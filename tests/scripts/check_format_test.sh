#!/usr/bin/env bash
# scripts/check-format passes a file laid out as .clang-format says, and names a file that is
# not (exit 1). The fixtures sit in the build folder, below the checkout's .clang-format.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:?the build folder}"
if ! command -v clang-format-14 >/dev/null 2>&1; then
  echo "clang-format-14 is not installed"
  exit 77
fi
work="$build/check_format_fixture"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

printf 'int Add(int a, int b) { return a + b; }\n' >"$work/good.cpp"
printf 'int   Add( int a,int b ){return a+b;}\n' >"$work/bad.cpp"

"$root/scripts/check-format" "$work/good.cpp"

set +e
out="$("$root/scripts/check-format" "$work/good.cpp" "$work/bad.cpp")"
rc=$?
set -e
[[ $rc -eq 1 ]] || { echo "expected exit 1, got $rc: $out"; exit 1; }
grep -q "bad.cpp" <<<"$out" || { echo "the unformatted file is not named: $out"; exit 1; }
! grep -q "good.cpp" <<<"$out" || { echo "the formatted file is named: $out"; exit 1; }
echo "check-format: ok"
