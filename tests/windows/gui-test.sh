#!/usr/bin/env bash
# numora.exe end to end under Wine on a virtual X server: runs the driver program
# (gui_driver.cpp) of a MinGW build folder, which starts numora.exe and checks it, and
# numora-raising-window.exe for the one error report.
# usage: gui-test.sh BUILD-FOLDER      (32-bit or 64-bit, in the build's own prefix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
for file in numora.exe numora-gui-driver.exe numora-raising-window.exe font.bmp; do
  [ -f "$build/$file" ] || { echo "FAIL no $file in $build"; exit 1; }
done

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# on-xvfb.sh ends the Wine processes of this prefix first: a server started without a
# display by an earlier step would keep the programs from reaching the X server.
exec "$here/on-xvfb.sh" "$build/numora-gui-driver.exe" \
  "$(windows_path "$build/numora.exe")" "$(windows_path "$build/font.bmp")" \
  "$(windows_path "$build/numora-raising-window.exe")"
