# The versions of the browser build's libraries and where their WebAssembly builds are kept.
# Sourced by scripts/setup.d/50-web.sh (which builds them) and read by cmake/web/Web.cmake
# (which links them): a change of version here makes a new folder, so set-up builds it again.
ZF_SDL2_DEB="2.26.5+dfsg-1"
ZF_SDL2_VERSION="2.26.5"
ZF_BULLET_DEB="3.24+dfsg-2"
ZF_BULLET_VERSION="3.24"
ZF_WASM_RECIPE="1"  # raise when the build flags of 50-web.sh change
ZF_WASM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/zanfara/wasm"
ZF_EMSCRIPTEN_VERSION="$(cat /usr/share/emscripten/emscripten-version.txt 2>/dev/null | tr -d '"' || echo unknown)"
ZF_WASM_PREFIX="$ZF_WASM_CACHE/sdl2-$ZF_SDL2_VERSION-bullet-$ZF_BULLET_VERSION-em-$ZF_EMSCRIPTEN_VERSION-r$ZF_WASM_RECIPE"
