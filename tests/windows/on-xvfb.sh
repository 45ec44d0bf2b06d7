#!/usr/bin/env bash
# Runs a Windows check program under Wine on a virtual X server of its own, with its output
# unchanged but for Windows line ends:
#   on-xvfb.sh PROGRAM.exe [ARGUMENTS...]
# The check programs print a line ("ok" or "FAIL") for each check from their first one on;
# the status is theirs. A run that ended without printing any, so before its first check
# (Xvfb or Wine did not start), says so with what Xvfb and Wine wrote, and is tried once
# more; a check that fails fails the run at once. The virtual display is the first free one
# from NUMORA_XVFB_FROM on (99 by default), so that two runs begun at once do not meet.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

for attempt in 1 2; do
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  xvfb-run -a -n "${NUMORA_XVFB_FROM:-99}" -e "$log/xvfb" -s "-screen 0 1024x768x24 -nolisten tcp" \
    "$here/wine-run.sh" "$@" 2>"$log/stderr" | tr -d '\r' | tee "$log/out"
  status=${PIPESTATUS[0]}
  wineserver -k 2>/dev/null
  cat "$log/stderr" >&2
  if ((status == 0)) || grep -qE '^(ok|FAIL) ' "$log/out"; then
    exit "$status"
  fi
  echo "note ${1##*/} ended with status $status before its first check (attempt $attempt)"
  sed 's/^/  xvfb: /' "$log/xvfb"
done
exit "$status"
