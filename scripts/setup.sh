#!/usr/bin/env bash
# Installs what the game needs on Debian; with --test, also what its tests need. Safe to run
# again: what is already present is skipped.
#
#   scripts/setup.sh          the Debian packages of scripts/setup.d/*.packages (playing: the
#                             toolchain, the libraries, the services' runtimes), then the steps
#   scripts/setup.sh --test   also those of scripts/setup.d/*.test-packages (the test tools, the
#                             browser, the database servers, the fuzzing compiler)
#   scripts/setup.sh --NAME   likewise any other set of lists, *.NAME-packages (several may be
#                             given); the steps find the sets asked for in ZANFARA_SETUP_SETS
#
# Lists hold one name a line (# for comments); a name in two lists is installed once. The steps
# are scripts/setup.d/*.sh, run in name order for what is not a package (npm trees, generated
# files). When root runs this for a tree that belongs to someone else (the route without sudo:
# su -c scripts/setup.sh), root installs the packages and runs the steps with
# ZANFARA_SETUP_TREE=0, which tells them to do only their root part (a package) and build
# nothing in the tree; they build as the tree's owner at the owner's next ./play or ./test, so
# nothing in the tree is ever left owned by root.
#
# Packages that bring a system service (PostgreSQL, Redis, ...) are installed with the service
# neither started nor enabled: the game and its tests start their own instances, on their own
# ports, in folders of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

sets=()
for arg in "$@"; do
  case "$arg" in
    -h | --help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --[a-z]*)
      set_name="${arg#--}"
      if [ "$set_name" != test ] && ! compgen -G "scripts/setup.d/*.$set_name-packages" >/dev/null; then
        echo "setup: unknown option '$arg': no scripts/setup.d/*.$set_name-packages (see scripts/setup.sh --help)" >&2
        exit 2
      fi
      sets+=("$set_name")
      ;;
    *) echo "setup: unknown option '$arg' (see scripts/setup.sh --help)" >&2; exit 2 ;;
  esac
done
# The sets asked for, for the steps: always "play", then the others given.
export ZANFARA_SETUP_SETS="play${sets[*]:+ ${sets[*]}}"

me="$(id -un 2>/dev/null || echo "${USER:-you}")"
uid="$(id -u)"
owner_uid="$(stat -c %u "$ROOT")"
owner="$(stat -c %U "$ROOT")"

# A tree with files its owner cannot write (left by an older set-up run as root) would fail later
# with a permission error in the middle of a build: say so now, with the fix.
if [ "$uid" -eq "$owner_uid" ] && [ "$uid" -ne 0 ]; then
  foreign="$(find "$ROOT" -path "$ROOT/.git" -prune -o ! -user "$uid" -print -quit 2>/dev/null || true)"
  if [ -n "$foreign" ]; then
    echo "setup: ${foreign#"$ROOT"/} (and maybe more) in this tree is not yours, so building would fail." >&2
    echo "setup: give the tree back to you once, as root:  su -c 'chown -R $me: $ROOT'" >&2
    exit 1
  fi
fi

lists=(scripts/setup.d/*.packages)
for set_name in "${sets[@]}"; do lists+=(scripts/setup.d/*."$set_name"-packages); done
declare -A seen=()
PACKAGES=()
for list in "${lists[@]}"; do
  [ -e "$list" ] || continue
  while read -r line; do
    line="${line%%#*}"
    for p in $line; do
      if [ -z "${seen[$p]:-}" ]; then
        seen[$p]=1
        PACKAGES+=("$p")
      fi
    done
  done <"$list"
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The packages newly installed (with what they pulled in) that bring a system service: their
# services are left stopped (policy-rc.d during the install) and disabled (after it).
leave_services_off() {
  local before="$1" after pkg unit
  after="$(dpkg-query -W -f='${Package}\n' | sort)"
  for pkg in $(comm -13 "$before" <(echo "$after")); do
    for unit in $(dpkg -L "$pkg" 2>/dev/null | grep -E '^(/usr)?/lib/systemd/system/[^/@]+\.(service|socket)$' || true); do
      unit="$(basename "$unit")"
      "${SUDO[@]}" deb-systemd-helper disable "$unit" >/dev/null 2>&1 || true
      if [ -d /run/systemd/system ]; then "${SUDO[@]}" systemctl stop "$unit" >/dev/null 2>&1 || true; fi
      echo "setup: $pkg's system service $unit is left stopped and disabled (the game and its tests start instances of their own)"
    done
    if dpkg -L "$pkg" 2>/dev/null | grep -qE '^/etc/init\.d/'; then
      for unit in $(dpkg -L "$pkg" | grep -E '^/etc/init\.d/[^/]+$'); do
        "${SUDO[@]}" update-rc.d "$(basename "$unit")" disable >/dev/null 2>&1 || true
      done
    fi
  done
}

if ((${#missing[@]})); then
  SUDO=()
  if [ "$uid" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1 || ! sudo -v 2>/dev/null; then
      {
        echo "setup: ${#missing[@]} Debian package(s) missing: ${missing[*]}"
        echo "setup: installing them needs root, and $me cannot use sudo here. Either install them once as root:"
        echo "setup:   su -c '$ROOT/scripts/setup.sh$(for s in "${sets[@]}"; do printf ' --%s' "$s"; done)'"
        echo "setup: then run ./play or ./test again as $me. Or give $me sudo, as root:"
        echo "setup:   apt-get install sudo && adduser $me sudo"
        echo "setup: and log in again: a new group counts only from the next login."
      } >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  applog="$(mktemp "${TMPDIR:-/tmp}/zanfara-setup.XXXXXX.log")"
  echo "setup: installing ${#missing[@]} Debian package(s): ${missing[*]}"
  echo "setup: (apt's output: $applog)"
  before="$(mktemp)"
  dpkg-query -W -f='${Package}\n' | sort >"$before"
  # No service starts during the install (invoke-rc.d asks policy-rc.d; 101 = not now), unless
  # the machine already has a policy of its own, which is kept.
  policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\n# Written by zanfara scripts/setup.sh for the length of one install.\nexit 101\n' |
      "${SUDO[@]}" tee "$policy" >/dev/null
    "${SUDO[@]}" chmod 755 "$policy"
  fi
  # DEBIAN_FRONTEND through env: sudo drops the caller's environment.
  apt=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)
  status=0
  { "${apt[@]}" update -qq && "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; } >"$applog" 2>&1 ||
    status=$?
  if [ -n "$policy" ]; then "${SUDO[@]}" rm -f "$policy"; fi
  if ((status)); then
    echo "setup: apt-get failed (exit $status); the end of its output ($applog):" >&2
    tail -n 20 "$applog" >&2
    rm -f "$before"
    exit "$status"
  fi
  leave_services_off "$before"
  rm -f "$before"
else
  echo "setup: all packages present (${ZANFARA_SETUP_SETS// /, })"
fi

export ZANFARA_SETUP_TREE=1
if [ "$uid" -eq 0 ] && [ "$owner_uid" -ne 0 ]; then
  ZANFARA_SETUP_TREE=0
  echo "setup: nothing is built in $owner's tree as root; that happens as $owner at the next ./play or ./test"
fi
for step in scripts/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
