#!/usr/bin/env bash
# Lays out the served page in SITE (the web preset's build/web/site): the page shell from
# web/site, the game's fonts cut down to the letters it can show, the closet's thumbnails drawn
# by the desktop build NATIVE_ZANFARA when it is there (the page would draw them at start, which
# costs more than their download: docs/web.md), and a gzip copy beside every file for the web
# server to send as it is (gzip_static). Run by the build after the game links.
#
#   web/build-site.sh SITE [NATIVE_ZANFARA]
set -euo pipefail
SRC="$(cd "$(dirname "$0")" && pwd)/site"
SITE="$1"
NATIVE="${2:-}"
mkdir -p "$SITE/fonts"
cp -p "$SRC"/* "$SITE"/
# An invite link (/invite/CODE) is served this copy of the page: its base is one folder up, in
# the markup, so that even the browser's look-ahead loads find the site's files.
sed 's|<head>|<head>\n<base href="../">|' "$SRC/index.html" >"$SITE/invite.html.new"
if ! cmp -s "$SITE/invite.html.new" "$SITE/invite.html" 2>/dev/null; then mv "$SITE/invite.html.new" "$SITE/invite.html"; else rm -f "$SITE/invite.html.new"; fi

# Latin letters with their accents (names, the UI), punctuation, arrows and the signs the game
# writes (× ÷ − ±): what a name typed on a phone in a Latin script needs.
UNICODES="U+0020-007E,U+00A0-024F,U+2000-206F,U+20A0-20BF,U+2190-21FF,U+2212,U+2122,U+2460-24FF,U+25A0-25FF"
for font in DejaVuSans DejaVuSans-Bold; do
  src="/usr/share/fonts/truetype/dejavu/$font.ttf"
  out="$SITE/fonts/$font.ttf"
  if [ ! -f "$out" ] || [ "$src" -nt "$out" ] || [ "$0" -nt "$out" ]; then
    # It warns of every table it drops (FFTM, ...): said only when it fails.
    if ! pyftsubset "$src" --unicodes="$UNICODES" --no-hinting --layout-features='kern' --legacy-kern \
      --output-file="$out" 2>"$SITE/fonts/subset.log"; then
      cat "$SITE/fonts/subset.log" >&2
      exit 1
    fi
    rm -f "$SITE/fonts/subset.log"
  fi
done

# The thumbnails and their list (thumbnails/index.json, which boot.js reads; empty without them).
THUMBS="$SITE/thumbnails"
if [ -x "$NATIVE" ] && { [ ! -f "$THUMBS/index.json" ] || [ "$NATIVE" -nt "$THUMBS/index.json" ] ||
                         [ "$(cat "$THUMBS/index.json")" = "[]" ]; }; then
  rm -rf "$THUMBS"
  if ! "$NATIVE" --make-thumbnails "$THUMBS" >/dev/null 2>&1; then
    echo "build-site: $NATIVE could not draw the thumbnails; the page will draw them" >&2
    rm -rf "$THUMBS"
  fi
fi
mkdir -p "$THUMBS"
(cd "$THUMBS" && find . -maxdepth 1 -name '*.png' -printf '%f\n' | sort |
  python3 -c 'import json, sys; print(json.dumps([l.strip() for l in sys.stdin if l.strip()]))' >index.json.new)
if ! cmp -s "$THUMBS/index.json.new" "$THUMBS/index.json" 2>/dev/null; then
  mv "$THUMBS/index.json.new" "$THUMBS/index.json"
else
  rm -f "$THUMBS/index.json.new"
fi

# The home-screen icon, drawn by the desktop build: the kick-off without the HUD.
ICON="$SITE/icons/icon-512.png"
mkdir -p "$SITE/icons"
if [ -x "$NATIVE" ] && { [ ! -f "$ICON" ] || [ "$NATIVE" -nt "$ICON" ]; }; then
  if ! (cd "$SITE/icons" && "$NATIVE" --screenshot "$ICON" --view icon --width 512 --height 512 >/dev/null 2>&1); then
    echo "build-site: $NATIVE could not draw the icon; the page has none (and does not install)" >&2
    rm -f "$ICON"
  fi
fi

# The service worker with this build's files and version: a digest of them all, so any change
# makes a new worker with a cache of its own (web/sw.js.in).
FILES_JSON="$(cd "$SITE" && find . -type f ! -name '*.gz' ! -name 'sw.js' ! -name '*.log' -printf '%P\n' | LC_ALL=C sort |
  python3 -c 'import json, sys; print(json.dumps(["./"] + [l.strip() for l in sys.stdin if l.strip()]))')"
VERSION="$(cd "$SITE" && find . -type f ! -name '*.gz' ! -name 'sw.js' ! -name '*.log' -printf '%P\n' | LC_ALL=C sort |
  xargs sha256sum | sha256sum | cut -c1-16)"
python3 - "$(dirname "$SRC")/sw.js.in" "$SITE/sw.js.new" "$VERSION" "$FILES_JSON" <<'PY'
import sys
src, out, version, files = sys.argv[1:]
text = open(src).read().replace("@VERSION@", version).replace("@FILES@", files)
open(out, "w").write(text)
PY
if ! cmp -s "$SITE/sw.js.new" "$SITE/sw.js" 2>/dev/null; then mv "$SITE/sw.js.new" "$SITE/sw.js"; else rm -f "$SITE/sw.js.new"; fi

find "$SITE" -type f \( -name '*.html' -o -name '*.js' -o -name '*.wasm' -o -name '*.ttf' -o -name '*.json' -o -name '*.webmanifest' \) |
  while read -r f; do
    if [ ! -f "$f.gz" ] || [ "$f" -nt "$f.gz" ]; then gzip -9 -n -k -f "$f"; fi
  done
