#!/usr/bin/env bash
# The committed font is what tools/make_font.py makes from Debian's misc-fixed 5x8 font,
# byte for byte, and the bitmap fuzzer's font seed is the same file.
# usage: font_generated.sh SOURCE-FOLDER      Exits 77 (skipped) without xfonts-base.
set -euo pipefail
root=$1
source_font=/usr/share/fonts/X11/misc/5x8-ISO8859-1.pcf.gz
if [ ! -f "$source_font" ] || ! command -v python3 >/dev/null; then
  echo "font_generated: no $source_font or no python3 (xfonts-base); skipping"
  exit 77
fi
made=$(mktemp)
trap 'rm -f "$made"' EXIT
python3 "$root/tools/make_font.py" "$source_font" "$made" >/dev/null
cmp "$made" "$root/assets/font.bmp" || { echo "FAIL assets/font.bmp is not what tools/make_font.py makes"; exit 1; }
cmp "$root/assets/font.bmp" "$root/fuzz/seeds/bitmap/font.bmp" || { echo "FAIL the fuzz seed font.bmp differs"; exit 1; }
echo "ok   assets/font.bmp is made by tools/make_font.py"
