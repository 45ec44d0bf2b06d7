#!/usr/bin/env bash
# numora without an X display to show its window on says why, in one line, and ends with
# status 1: DISPLAY not set, and on Wayland without a compositor that gives the native
# window and without XWayland (both tried, both reasons told).
#   no_display.sh PROGRAM
set -u
program=$1
failures=0
args=() # the program's words
expect() { # message, then the environment changes to run the program with
  local message=$1 output status
  shift
  output=$(env "$@" timeout 30 "$program" ${args[@]+"${args[@]}"} 2>&1 >/dev/null)
  status=$?
  if [ "$status" != 1 ] || [ "$output" != "$message" ]; then
    echo "FAIL env $*: status $status, said: $output"
    echo "     expected status 1 and: $message"
    failures=$((failures + 1))
  fi
}
expect 'numora: no X display (DISPLAY is not set)' -u DISPLAY -u WAYLAND_DISPLAY
expect 'numora: no X display (DISPLAY is not set)' -u WAYLAND_DISPLAY DISPLAY=
native='numora: no Wayland window: the Wayland compositor at WAYLAND_DISPLAY=wayland-numora-test cannot be reached (XDG_RUNTIME_DIR is not set); and'
expect "$native no X display (DISPLAY is not set); on Wayland numora needs XWayland, which sets DISPLAY" \
  -u DISPLAY WAYLAND_DISPLAY=wayland-numora-test
expect "$native cannot open display \":4711\"; on Wayland numora needs XWayland to show its window" \
  DISPLAY=:4711 WAYLAND_DISPLAY=wayland-numora-test
args=(--backend wayland)
expect 'numora: no Wayland window (--backend wayland): the Wayland compositor at WAYLAND_DISPLAY=wayland-numora-test cannot be reached (XDG_RUNTIME_DIR is not set)' \
  DISPLAY=:4711 WAYLAND_DISPLAY=wayland-numora-test
args=(--backend x11)
expect 'numora: cannot open display ":4711"; on Wayland numora needs XWayland to show its window' \
  DISPLAY=:4711 WAYLAND_DISPLAY=wayland-numora-test
args=()
# Asked only for its help, it needs no display.
if ! env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help >/dev/null 2>&1; then
  echo "FAIL --help without a display"
  failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "every start without a display said why"
exit $((failures > 0))
