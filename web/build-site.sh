#!/usr/bin/env bash
# Lays out the served page in SITE (the web preset's build/web/site): the page shell from
# web/site, the game's fonts cut down to the letters it can show, and a gzip copy beside every
# file for the web server to send as it is (gzip_static). Run by the build after the game links.
set -euo pipefail
SRC="$(cd "$(dirname "$0")" && pwd)/site"
SITE="$1"
mkdir -p "$SITE/fonts"
cp -p "$SRC"/* "$SITE"/

# Latin letters with their accents (names, the UI), punctuation, arrows and the signs the game
# writes (× ÷ − ±): what a name typed on a phone in a Latin script needs.
UNICODES="U+0020-007E,U+00A0-024F,U+2000-206F,U+20A0-20BF,U+2190-21FF,U+2212,U+2122,U+2460-24FF,U+25A0-25FF"
for font in DejaVuSans DejaVuSans-Bold; do
  src="/usr/share/fonts/truetype/dejavu/$font.ttf"
  out="$SITE/fonts/$font.ttf"
  if [ ! -f "$out" ] || [ "$src" -nt "$out" ] || [ "$0" -nt "$out" ]; then
    pyftsubset "$src" --unicodes="$UNICODES" --no-hinting --layout-features='kern' --legacy-kern \
      --output-file="$out"
  fi
done

find "$SITE" -type f \( -name '*.html' -o -name '*.js' -o -name '*.wasm' -o -name '*.ttf' -o -name '*.json' \) |
  while read -r f; do
    if [ ! -f "$f.gz" ] || [ "$f" -nt "$f.gz" ]; then gzip -9 -n -k -f "$f"; fi
  done
