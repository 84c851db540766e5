#!/usr/bin/env bash
# Installs everything the game, its services, its tools and its tests need on Debian.
# Safe to run again: what is already present is skipped.
#
# The Debian packages are collected from scripts/setup.d/*.packages (one name a line, # for
# comments), then every scripts/setup.d/*.sh runs in name order for the steps that are not
# packages (npm trees, generated files).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=()
# Until ./play installs only what playing needs, the test lists (*.test-packages) come too.
for list in scripts/setup.d/*.packages scripts/setup.d/*.test-packages; do
  while read -r line; do
    line="${line%%#*}"
    for p in $line; do PACKAGES+=("$p"); done
  done <"$list"
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: these Debian packages are missing: ${missing[*]}" >&2
      echo "setup: installing them needs root, and sudo is not installed. Either run this once as root" >&2
      echo "setup:   su -c '$PWD/scripts/setup.sh'" >&2
      echo "setup: or install sudo (as root: apt-get install sudo; adduser $USER sudo) and run it again." >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi

for step in scripts/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
