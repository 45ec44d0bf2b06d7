#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PROGRAM.exe [ARGUMENTS...]
# A 32-bit program (PE32) runs under the 32-bit Wine, a 64-bit one (PE32+) under wine64.
# The prefix's kind is WINEARCH when it is set (win32, as a 32-bit Windows, or win64, where
# 32-bit programs run beside 64-bit ones, as on a 64-bit Windows), else the program's own;
# a program named without a file of its own (wineboot, msiexec) runs under the Wine of
# that kind (win64 by default). The Wine prefix is the folder "wineprefix" beside the
# program (a build folder's own) unless WINEPREFIX is set; Wine's own diagnostics stay
# quiet unless WINEDEBUG is set. NUMORA_WINE names another Wine to run.
set -euo pipefail
program=$1
shift
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$program")" && pwd)/wineprefix"
fi
kind=
if [ -f "$program" ]; then
  case $(file -b "$program") in
    PE32+*) kind=win64 ;;
    PE32*) kind=win32 ;;
  esac
fi
WINEARCH=${WINEARCH:-${kind:-win64}}
kind=${kind:-$WINEARCH}
export WINEPREFIX WINEARCH
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${NUMORA_WINE:-}" ]; then
  wine=$NUMORA_WINE
elif [ "$kind" = win32 ]; then
  wine=/usr/lib/wine/wine
else
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
exec "$wine" "$program" "$@"
