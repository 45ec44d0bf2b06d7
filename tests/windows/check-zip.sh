#!/usr/bin/env bash
# The release zip of a MinGW build folder (32-bit or 64-bit) as a user meets it: it holds the two
# programs, the font, a README that names the version and the project's licence, nothing
# else; unzipped into a folder whose path has a space in it, numora-calc.exe answers, and
# numora.exe started under Wine from another working folder finds the font beside itself
# and evaluates a copy
# (numora-gui-driver.exe --release checks the window on a virtual X server).
# usage: check-zip.sh BUILD-FOLDER
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
system=win32
[[ $(file -b "$build/numora.exe") == PE32+* ]] && system=win64
zip="$build/numora-$version-$system.zip"
driver="$build/numora-gui-driver.exe"
for file in "$zip" "$driver"; do
  [ -f "$file" ] || { echo "FAIL no ${file##*/} in $build"; exit 1; }
done
top="numora-$version-$system"

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="$top/LICENSE.txt $top/README.txt $top/font.bmp $top/numora-calc.exe $top/numora.exe "
[ "$listing" = "$expected" ] && echo "ok   ${zip##*/} holds $listing" || fail "${zip##*/} holds $listing"
readme=$(unzip -p "$zip" "$top/README.txt" | head -n 1)
[[ $readme == *"numora $version "* ]] && echo "ok   its README names the version: $readme" ||
  fail "the README's first line does not name numora $version: $readme"
unzip -p "$zip" "$top/LICENSE.txt" | cmp -s - "$here/../../LICENSE" &&
  echo "ok   its LICENSE.txt is the project's LICENSE" || fail "its LICENSE.txt is not the project's LICENSE"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
release="$work/Program Files/numora release"
elsewhere="$work/another folder"
mkdir -p "$release" "$elsewhere"
unzip -q "$zip" -d "$release" || fail "unzip"
program="$release/$top"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
cd "$elsewhere"
answer=$("$here/wine-run.sh" "$program/numora-calc.exe" '2*21' | tr -d '\r')
[ "$answer" = 42 ] && echo "ok   the unzipped numora-calc.exe 2*21: $answer" ||
  fail "the unzipped numora-calc.exe 2*21 printed '$answer'"
# The window needs a Wine of the virtual display: on-xvfb.sh ends the one that ran
# numora-calc.exe first. The driver starts numora.exe in the working folder it is given:
# not the program's own.
"$here/on-xvfb.sh" "$driver" \
  --release "$(windows_path "$program/numora.exe")" "$(windows_path "$elsewhere")" ||
  fail "numora.exe from the unzipped release"
exit $((failures > 0))
