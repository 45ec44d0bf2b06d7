#!/usr/bin/env bash
# numora.exe end to end under Wine on a virtual X server: runs the driver program
# (gui_driver.cpp) of a MinGW build folder, which starts numora.exe and checks it, and
# numora-raising-window.exe for the one error report.
# usage: gui-test.sh BUILD-FOLDER      (a 64-bit build: this kernel runs no 32-bit programs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
for file in numora.exe numora-gui-driver.exe numora-raising-window.exe font.bmp; do
  [ -f "$build/$file" ] || { echo "FAIL no $file in $build"; exit 1; }
done

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}"
# Wine's processes of this prefix are ours; a server started without a display by an
# earlier step would keep the programs from reaching the X server.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
status=0
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  "$here/wine-run.sh" "$build/numora-gui-driver.exe" \
  "$(windows_path "$build/numora.exe")" "$(windows_path "$build/font.bmp")" \
  "$(windows_path "$build/numora-raising-window.exe")" | tr -d '\r' || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
