#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PROGRAM.exe [ARGUMENTS...]
# A 32-bit program (PE32) runs under the 32-bit Wine in a 32-bit prefix, as on a 32-bit
# Windows; a 64-bit one (PE32+) under wine64 in a 64-bit prefix. A program named without
# a file of its own (wineboot, msiexec) runs under the Wine of WINEARCH (win32 or win64,
# the default). The Wine prefix is the folder "wineprefix" beside the program (a build
# folder's own) unless WINEPREFIX is set; Wine's own diagnostics stay quiet unless
# WINEDEBUG is set. NUMORA_WINE names another Wine to run.
set -euo pipefail
program=$1
shift
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$program")" && pwd)/wineprefix"
fi
if [ -f "$program" ]; then
  case $(file -b "$program") in
    PE32+*) WINEARCH=win64 ;;
    PE32*) WINEARCH=win32 ;;
  esac
fi
WINEARCH=${WINEARCH:-win64}
export WINEPREFIX WINEARCH
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${NUMORA_WINE:-}" ]; then
  wine=$NUMORA_WINE
elif [ "$WINEARCH" = win32 ]; then
  wine=/usr/lib/wine/wine
else
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
exec "$wine" "$program" "$@"
