#!/usr/bin/env bash
# Checks a MinGW build folder: the programs' executable format, that they import only
# Windows' own DLLs (the runtime is linked statically), and the release zip's contents
# (the font and the licence are the project's own files).
# usage: check-outputs.sh BUILD-FOLDER FORMAT MACHINE   e.g. "PE32 executable" "Intel 80386"
set -uo pipefail
dir=$1 format=$2 machine=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

expect_file() { # program kind
  local description
  description=$(file -b "$dir/$1")
  case $description in
    "$format ($2) $machine, for MS Windows"*) echo "ok   $1: $description" ;;
    *) fail "$1: '$description', expected $format ($2) $machine" ;;
  esac
}
expect_file numora.exe GUI
expect_file numora-calc.exe console

objdump=$(command -v x86_64-w64-mingw32-objdump || command -v i686-w64-mingw32-objdump)
for program in numora.exe numora-calc.exe; do
  imports=$("$objdump" -p "$dir/$program" | sed -n 's/^\s*DLL Name: //p')
  grep -qix 'kernel32.dll' <<<"$imports" || fail "$program: no import table read ($imports)"
  while read -r dll; do
    case ${dll,,} in
      kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll) ;;
      # MSAA for screen readers and the COM it is served through, in every Windows since
      # 98 and 2000; UI Automation's notifications are looked up at run time.
      oleacc.dll | oleaut32.dll | ole32.dll) [ "$program" = numora.exe ] ||
        fail "$program imports $dll, which only numora.exe needs" ;;
      *) fail "$program imports $dll, which Windows does not provide" ;;
    esac
  done <<<"$imports"
  echo "ok   $program imports only" $imports
done

[ -f "$dir/font.bmp" ] || fail "no font.bmp beside the programs in $dir"

zip=$(ls "$dir"/numora-*-win*.zip 2>/dev/null | head -n 1)
if [ -z "$zip" ]; then
  fail "no release zip in $dir"
else
  listing=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
  if [ "$listing" = "LICENSE.txt README.txt font.bmp numora-calc.exe numora.exe " ]; then
    echo "ok   ${zip##*/}: $listing"
  else
    fail "${zip##*/} holds: $listing"
  fi
  # The zipped font is the project's font, byte for byte.
  unzip -p "$zip" '*/font.bmp' | cmp -s - "$dir/font.bmp" || fail "${zip##*/}: font.bmp differs"
  # The licence is the project's LICENSE, byte for byte.
  unzip -p "$zip" '*/LICENSE.txt' | cmp -s - "$root/LICENSE" ||
    fail "${zip##*/}: LICENSE.txt is not the project's LICENSE"
fi
exit $((failures > 0))
