#!/usr/bin/env bash
# The room server (server/rooms): Node and npm from Debian where they are missing, the locked
# npm tree where it is missing or older than the lock file, and dist/ where the sources are
# newer. Quiet and quick when everything is in place. With ZANFARA_SETUP_TREE=0 (root setting up
# someone else's tree) only Node and npm are installed; the tree is built by its owner.
set -euo pipefail
cd "$(dirname "$0")/../.."
DIR=server/rooms

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else
    echo "setup: rooms: '$*' needs root and sudo is missing; run scripts/setup.sh once as root" >&2
    return 1
  fi
}

want=()
command -v node >/dev/null 2>&1 || want+=(nodejs)
command -v npm >/dev/null 2>&1 || want+=(npm)
if ((${#want[@]})); then
  echo "setup: rooms: installing ${want[*]}"
  # DEBIAN_FRONTEND through env: sudo drops the caller's environment.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${want[@]}" >/dev/null
fi
[ "${ZANFARA_SETUP_TREE:-1}" = 1 ] || exit 0

major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$major" -lt 18 ]; then
  echo "setup: rooms: Node $(node --version) is too old; the room server needs Node 18 or newer" >&2
  exit 1
fi

if [ ! -d "$DIR/node_modules" ] || [ "$DIR/package-lock.json" -nt "$DIR/node_modules" ]; then
  echo "setup: rooms: npm ci"
  (cd "$DIR" && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error >/dev/null)
  touch "$DIR/node_modules"
fi

if [ ! -f "$DIR/dist/main.js" ] || [ -n "$(find "$DIR/src" "$DIR/tsconfig.json" protocol -newer "$DIR/dist/main.js" -print -quit)" ]; then
  echo "setup: rooms: building dist/"
  (cd "$DIR" && npm run --silent build)
fi
