#!/usr/bin/env bash
# Runs a command on a fresh virtual display of its own: starts Xvfb, runs the command with
# DISPLAY set, and stops Xvfb again. Exits 77 (skipped) when Xvfb is not installed.
#
# The display number is chosen here, not by Xvfb's -displayfd search: that search tries
# the numbers of servers already running and can take away their socket, which breaks
# tests running side by side. Our tests take numbers from 420 on, clear of xvfb-run's
# (from 99 up), each held by a lock file for as long as its server runs.
#
# A test program asked for its list of tests (--gtest_list_tests) needs no display.
set -u
for word in "$@"; do
  if [ "$word" = --gtest_list_tests ]; then
    exec "$@"
  fi
done
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with_xvfb: Xvfb is not installed; skipping" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tries the next number when a server of somebody else's appeared there meanwhile.
number=
for n in $(seq 420 719); do
  exec {lock}>"/tmp/.numora-xvfb-$n.lock" || continue
  if ! flock -n "$lock" || [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
    exec {lock}>&-
    continue
  fi
  rm -f "$work/ready"
  mkfifo "$work/ready"
  # -noreset: a server that resets when its last client leaves refuses the next one for
  # a moment, and tests connect and disconnect all the time.
  Xvfb ":$n" -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$work/ready" \
    2>"$work/xvfb.log" &
  xvfb=$!
  ready=
  read -r -t 30 ready <"$work/ready" || true
  if [ -n "$ready" ]; then
    number=$n
    break
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  exec {lock}>&-
done
if [ -z "$number" ]; then
  echo "with_xvfb: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2 2>/dev/null
  exit 1
fi

DISPLAY=":$number" "$@"
status=$?
if ! kill "$xvfb" 2>/dev/null; then
  echo "with_xvfb: Xvfb on :$number ended before the test did:" >&2
  cat "$work/xvfb.log" >&2
  [ "$status" = 0 ] && status=1
fi
wait "$xvfb" 2>/dev/null
exit $status
