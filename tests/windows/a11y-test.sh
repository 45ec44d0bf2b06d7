#!/usr/bin/env bash
# numora.exe as screen readers find it, under Wine on a virtual X server: runs the driver
# program (a11y_driver.cpp) of a MinGW build folder, which starts numora.exe and reads it
# through MSAA.
# usage: a11y-test.sh BUILD-FOLDER      (32-bit or 64-bit, in the build's own prefix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
for file in numora.exe numora-a11y-driver.exe font.bmp; do
  [ -f "$build/$file" ] || { echo "FAIL no $file in $build"; exit 1; }
done
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}"
exec "$here/on-xvfb.sh" "$build/numora-a11y-driver.exe" "Z:${build//\//\\}\\numora.exe"
