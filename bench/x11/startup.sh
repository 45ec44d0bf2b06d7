#!/usr/bin/env bash
# numora's start-up against another build of it, in the same run (numora-startup-bench):
# with no session bus at all, and in a D-Bus session with the accessibility bus, where
# the candidate's screen reader bridge connects after its first picture.
#
#   bench/x11/startup.sh BASELINE [BUILD [ROUNDS]]
#       BASELINE: another build's numora (its font.bmp beside it); BUILD (default build/)
#       holds the candidate numora, font.bmp and numora-startup-bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
baseline=$1
build=$(cd "${2:-$root/build}" && pwd)
rounds=${3:-40}
bench=("$build/numora-startup-bench" "$baseline" "$build/numora" "$build/font.bmp" "$rounds")
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
echo "-- no session bus"
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS XDG_RUNTIME_DIR="$empty" \
  "$root/tests/platform/x11/with_xvfb.sh" "${bench[@]}"
if command -v dbus-run-session >/dev/null; then
  echo "-- D-Bus session with the accessibility bus"
  "$root/tests/platform/x11/with_xvfb.sh" dbus-run-session -- "${bench[@]}" 2>&1 |
    grep -v '^dbus-daemon\|SpiRegistry'
fi
