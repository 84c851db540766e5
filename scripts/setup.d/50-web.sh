#!/usr/bin/env bash
# The browser build's libraries: SDL2 and Bullet compiled to WebAssembly from Debian's own
# source packages (apt-get source), once per version, into a cache outside the build tree
# (${XDG_CACHE_HOME:-~/.cache}/zanfara/wasm), so a clean clone on the same machine reuses them.
# Debian has no WebAssembly SDL2, and Emscripten's own SDL2 port would be a download.
# Quiet and quick when the cache is in place.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../../cmake/web/wasm-deps.sh
source cmake/web/wasm-deps.sh

# Only when the browser build's set was asked for (scripts/setup.sh --web).
case " ${ZANFARA_SETUP_SETS:-} " in *" web "*) ;; *) exit 0 ;; esac
[ -f "$ZF_WASM_PREFIX/.done" ] && exit 0
if ! command -v emcmake >/dev/null 2>&1; then
  echo "setup: web: emcmake is missing (the emscripten package); the browser build is skipped" >&2
  exit 0
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else
    echo "setup: web: '$*' needs root and sudo is missing; run scripts/setup.sh once as root" >&2
    return 1
  fi
}

# apt-get source needs the source lists: a deb-src twin of each Debian deb822 list.
SRC_LIST=/etc/apt/sources.list.d/zanfara-deb-src.sources
# (showsrc takes no NAME=VERSION: it lists every version of the name. grep reads the whole
# listing: with -q it could stop early, apt-cache would die of the broken pipe, and pipefail
# would call the version missing.)
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -F -x "Version: $ZF_SDL2_DEB" >/dev/null; then
  if [ ! -f "$SRC_LIST" ]; then
    echo "setup: web: adding Debian's source lists ($SRC_LIST)"
    tmp="$(mktemp)"
    for f in /etc/apt/sources.list.d/debian.sources; do
      [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" >>"$tmp"
    done
    if [ ! -s "$tmp" ] && [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$tmp"
      SRC_LIST=/etc/apt/sources.list.d/zanfara-deb-src.list
    fi
    as_root install -m 644 "$tmp" "$SRC_LIST"
    rm -f "$tmp"
  fi
  as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

# Root setting up another user's tree (ZANFARA_SETUP_TREE=0) adds the source lists only: the
# libraries go to the cache of the user who builds.
[ "${ZANFARA_SETUP_TREE:-1}" = 1 ] || exit 0

SRC="$ZF_WASM_CACHE/src"
mkdir -p "$SRC"
fetch_source() {  # package version unpacked-dir
  if [ ! -d "$SRC/$3" ]; then
    echo "setup: web: fetching the source of $1 $2"
    (cd "$SRC" && apt-get source -qq "$1=$2" >/dev/null 2>&1) || {
      echo "setup: web: apt-get source $1=$2 failed" >&2
      return 1
    }
  fi
}
SDL2_SRC="libsdl2-${ZF_SDL2_DEB%-*}"
BULLET_SRC="bullet-${ZF_BULLET_DEB%-*}"
fetch_source libsdl2 "$ZF_SDL2_DEB" "$SDL2_SRC"
fetch_source bullet "$ZF_BULLET_DEB" "$BULLET_SRC"

export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
JOBS="${ZF_JOBS:-5}"
BUILD="$(mktemp -d)"
trap 'rm -rf "$BUILD"' EXIT
rm -rf "$ZF_WASM_PREFIX"

echo "setup: web: building SDL2 $ZF_SDL2_VERSION for WebAssembly (a few minutes, once)"
emcmake cmake -S "$SRC/$SDL2_SRC" -B "$BUILD/sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$ZF_WASM_PREFIX" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >"$BUILD/sdl2.log" 2>&1 || { tail -30 "$BUILD/sdl2.log" >&2; exit 1; }
cmake --build "$BUILD/sdl2" -j"$JOBS" >>"$BUILD/sdl2.log" 2>&1 || { tail -30 "$BUILD/sdl2.log" >&2; exit 1; }
cmake --install "$BUILD/sdl2" >>"$BUILD/sdl2.log" 2>&1

echo "setup: web: building Bullet $ZF_BULLET_VERSION for WebAssembly"
emcmake cmake -S "$SRC/$BULLET_SRC" -B "$BUILD/bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$ZF_WASM_PREFIX" -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF \
  -DBUILD_EXTRAS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
  -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF \
  -DBUILD_BULLET3=OFF >"$BUILD/bullet.log" 2>&1 || { tail -30 "$BUILD/bullet.log" >&2; exit 1; }
cmake --build "$BUILD/bullet" -j"$JOBS" >>"$BUILD/bullet.log" 2>&1 || { tail -30 "$BUILD/bullet.log" >&2; exit 1; }
cmake --install "$BUILD/bullet" >>"$BUILD/bullet.log" 2>&1

touch "$ZF_WASM_PREFIX/.done"
echo "setup: web: the WebAssembly libraries are in $ZF_WASM_PREFIX"
