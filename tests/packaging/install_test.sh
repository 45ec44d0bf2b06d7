#!/usr/bin/env bash
# Installs a build into a fresh folder and checks what a desktop finds there: the program,
# its font, its manual page, its menu entry (valid, naming an icon that is installed) and
# its icon in every hicolor size, and its software-centre metadata.
# usage: install_test.sh BUILD-FOLDER
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL cmake --install"; exit 1; }

for file in bin/numora bin/numora-calc share/numora/font.bmp share/man/man1/numora.1 \
  share/man/man1/numora-calc.1 share/man/man7/numora.7 \
  share/applications/io.github.numora.numora.desktop share/metainfo/io.github.numora.numora.metainfo.xml \
  share/icons/hicolor/scalable/apps/numora.svg; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
# The screen readers' module, where it was built, in numora's own folder under the
# library folder (lib, or lib/<triplet> as Debian has it).
if [ -f "$build/numora-atk.so" ]; then
  modules=$(find "$prefix" -path '*/lib*/numora/numora-atk.so' | wc -l)
  [ "$modules" = 1 ] || fail "numora-atk.so is installed $modules times, wanted once under lib/numora"
fi
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/numora.png"
  if [ ! -f "$icon" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  # PNG signature, then the IHDR chunk's width and height.
  read -r signature width height < <(od -An -tx1 -N24 "$icon" | tr -d ' \n' |
    sed -E 's/^(.{16}).{16}(.{8})(.{8})$/\1 \2 \3/')
  [ "$signature" = 89504e470d0a1a0a ] || fail "${size}x${size} icon is not a PNG"
  [ $((16#$width)) = "$size" ] && [ $((16#$height)) = "$size" ] ||
    fail "${size}x${size} icon is $((16#$width)) x $((16#$height))"
done

entry="$prefix/share/applications/io.github.numora.numora.desktop"
if [ -f "$entry" ]; then
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [ "$icon_name" = numora ] || fail "the menu entry names the icon '$icon_name'"
  if command -v desktop-file-validate >/dev/null; then
    problems=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $problems"
    [ -z "$problems" ] || fail "desktop-file-validate: $problems"
  else
    echo "note desktop-file-validate is not installed; the entry is not validated"
  fi
fi
# What a software centre reads: the metainfo, valid with AppStream's pedantic hints too, and
# the menu entry its launchable names (validate-tree reads the tree as installed under /usr).
if command -v appstreamcli >/dev/null; then
  tree=$(mktemp -d)
  ln -s "$prefix" "$tree/usr"
  if ! report=$(appstreamcli validate-tree --no-net --pedantic "$tree" 2>&1) ||
    grep -qE '^\s*[EWIP]: ' <<<"$report"; then
    fail "appstreamcli validate-tree: $report"
  fi
  rm -rf "$tree"
else
  echo "note appstreamcli is not installed; the metainfo is not validated"
fi
[ "$failures" = 0 ] &&
  echo "ok   installed program, font, manual page, menu entry, icons and metainfo"
exit $((failures > 0))
