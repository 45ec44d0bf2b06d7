#!/usr/bin/env bash
# The installer of a MinGW build folder as a user meets it, under Wine's msiexec in the
# build's own prefix (a 32-bit prefix for the 32-bit installer):
#   an older installer of the same product first, then this one over it: one version is
#   left in the list of installed programs, with name, version, publisher and icon;
#   the files lie in Program Files\numora and the Start menu holds numora's shortcut;
#   the installed numora-calc.exe answers, and the installed numora.exe shows a copy's
#   value (numora-gui-driver.exe --release);
#   uninstalling leaves no file, shortcut, folder or entry behind.
# usage: check-msi.sh BUILD-FOLDER     (after `cmake --build BUILD-FOLDER --target msi`)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
case $(file -b "$build/numora.exe") in
  PE32+*) system=win64 arch=x64 WINEARCH=win64 ;;
  *) system=win32 arch=x86 WINEARCH=win32 ;;
esac
msi="$build/numora-$version-$system.msi"
for file in "$msi" "$build/numora-gui-driver.exe" "$build/msi/numora.wxs"; do
  [ -f "$file" ] || { echo "FAIL no ${file#"$build"/} in $build"; exit 1; }
done
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}" WINEARCH
wine() { "$here/wine-run.sh" "$@" 2>/dev/null | tr -d '\r'; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# Program Files of the installer's own kind: the 64-bit one on a 64-bit prefix, the only
# one on a 32-bit prefix.
folder="$WINEPREFIX/drive_c/Program Files/numora"
installed_files="LICENSE.txt README.txt font.bmp numora-calc.exe numora.exe "

# The entries of the list of installed programs named numora: "KEY|NAME|VERSION|PUBLISHER"
# a line.
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | awk '
    /^HKEY/ { if (name == "numora") print key "|" name "|" version "|" publisher
              key = $0; name = version = publisher = "" }
    $1 == "DisplayName" { name = $3 }
    $1 == "DisplayVersion" { version = $3 }
    $1 == "Publisher" { publisher = $3 }
    END { if (name == "numora") print key "|" name "|" version "|" publisher }'
}
shortcuts() {
  find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/numora.lnk' 2>/dev/null
}
msiexec() { # /i or /x, installer
  local status
  "$here/wine-run.sh" msiexec "$1" "$(windows_path "$2")" /qn 2>/dev/null
  status=$?
  wineserver -w 2>/dev/null
  return "$status"
}

wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An older version of the same product, from the same source and files.
older="$work/numora-0.0.1-$system.msi"
(cd "$build/msi" && wixl -a "$arch" -D Version=0.0.1 -D Arch="$arch" -o "$older" numora.wxs) ||
  fail "wixl could not build the older installer"
msiexec /i "$older" || fail "msiexec /i of the older installer"
[ "$(entries | cut -d'|' -f3)" = 0.0.1 ] && ok "the older installer installed 0.0.1" ||
  fail "after the older installer the list holds: $(entries)"

msiexec /i "$msi" || fail "msiexec /i ${msi##*/}"
list=$(entries)
if [ "$(wc -l <<<"$list")" = 1 ] && [ "$(cut -d'|' -f2- <<<"$list")" = "numora|$version|numora" ]; then
  ok "${msi##*/} replaced the older version: one entry, numora $version by numora"
else
  fail "after ${msi##*/} the list of installed programs holds: ${list:-nothing}"
fi
# The entry's icon: the product's icon, kept by the installer service.
icon=$(wine reg query 'HKLM\Software\Classes\Installer\Products' /s | sed -n 's/^ *ProductIcon *REG_SZ *//p')
icon_file="$WINEPREFIX/drive_c/${icon#C:\\}"
icon_file=${icon_file//\\//}
[[ -n "$icon" && -s "$icon_file" ]] && cmp -s "$icon_file" "$here/../../assets/icons/numora.ico" &&
  ok "the entry's icon is numora's: $icon" || fail "the entry's icon: '${icon}'"

listing=$(ls "$folder" 2>/dev/null | sort | tr '\n' ' ')
[ "$listing" = "$installed_files" ] && ok "Program Files\\numora holds $listing" ||
  fail "Program Files\\numora holds '$listing'"
cmp -s "$folder/font.bmp" "$here/../../assets/font.bmp" && cmp -s "$folder/LICENSE.txt" "$here/../../LICENSE" &&
  ok "the installed font and licence are the project's" || fail "the installed font or licence differ"
shortcut=$(shortcuts)
if [ -n "$shortcut" ] && grep -aq 'numora\\numora.exe' "$shortcut"; then
  ok "the Start menu holds numora's shortcut (${shortcut#"$WINEPREFIX"/drive_c/})"
else
  fail "no Start-menu shortcut to numora.exe (found: '$shortcut')"
fi

cd "$work"
answer=$(wine "$folder/numora-calc.exe" '2*21')
[ "$answer" = 42 ] && ok "the installed numora-calc.exe 2*21: $answer" ||
  fail "the installed numora-calc.exe 2*21 printed '$answer'"
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
"$here/on-xvfb.sh" "$build/numora-gui-driver.exe" --release 'C:\Program Files\numora\numora.exe' \
  "$(windows_path "$work")" || fail "the installed numora.exe"

msiexec /x "$msi" || fail "msiexec /x ${msi##*/}"
left=$( (entries; shortcuts; [ -e "$folder" ] && echo "$folder";
  [ -n "$icon" ] && [ -e "$icon_file" ] && echo "$icon_file") )
[ -z "$left" ] && ok "uninstalling left no file, shortcut, folder or entry" ||
  fail "uninstalling left: $left"
wine reg query 'HKLM\Software\numora' >/dev/null && fail "uninstalling left HKLM\\Software\\numora"
exit $((failures > 0))
