#!/usr/bin/env bash
# Runs a command on a fresh virtual display of its own: starts Xvfb on a free display
# number (Xvfb picks it itself, so tests may run side by side), runs the command with
# DISPLAY set, and stops Xvfb again. Exits 77 (skipped) when Xvfb is not installed.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with_xvfb: Xvfb is not installed; skipping" >&2
  exit 77
fi
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb=$!
number=
read -r -t 30 number <"$fifo_dir/display" || true
if [ -z "$number" ]; then
  echo "with_xvfb: Xvfb did not start:" >&2
  cat "$fifo_dir/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
