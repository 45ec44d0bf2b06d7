#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine: wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The Wine prefix is the folder "wineprefix" beside the program (a build folder's own)
# unless WINEPREFIX is set; Wine's own diagnostics stay quiet unless WINEDEBUG is set.
set -euo pipefail
program=$1
shift
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$program")" && pwd)/wineprefix"
fi
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
wine=${NUMORA_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
exec "$wine" "$program" "$@"
