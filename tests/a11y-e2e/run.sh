#!/usr/bin/env bash
# numora and screen readers, end to end on a virtual display (Xvfb):
#   - in a D-Bus session (dbus-run-session) with the AT-SPI bus, which the session starts
#     on demand: the AT-SPI client library reads the application, its frame and its ten
#     rows, hears each result and the copied row, and nothing of a secret copy; Orca
#     (started once, logging its speech) speaks a copied result while a GTK dialog holds
#     the focus; a right click ends numora;
#   - with no session bus at all: numora starts, evaluates a copy, copies its row back
#     and quits, on one thread.
#
#   tests/a11y-e2e/run.sh [BUILD]   BUILD holds numora, font.bmp and numora-xtool
#                                   (default build/)
#
# Skips (exit 0, with a message) when a tool is missing; without Orca or zenity the Orca
# check alone is skipped. Every wait has a limit (atspi_e2e.py).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
here=$root/tests/a11y-e2e

missing=
for tool in Xvfb dbus-run-session xclip xdotool; do
  command -v "$tool" >/dev/null || missing+=" $tool"
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  missing+=" python3-gi/gir1.2-atspi-2.0"
[ -x /usr/libexec/at-spi-bus-launcher ] || missing+=" at-spi2-core"
if [ -n "$missing" ]; then
  echo "a11y-e2e: skipped: missing$missing (scripts/setup.sh test installs them)"
  exit 0
fi
for file in numora font.bmp numora-xtool; do
  if [ ! -e "$build/$file" ]; then
    echo "a11y-e2e: $build/$file is missing; build numora and numora-xtool first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
orca_dir=
if command -v orca >/dev/null && command -v zenity >/dev/null; then
  orca_dir=$work/orca
  mkdir -p "$orca_dir"
else
  echo "a11y-e2e: Orca or zenity is not installed; the Orca check is skipped"
fi

cd "$build" || exit 1
status=0
timeout -k 5 120 "$root/tests/platform/x11/with_xvfb.sh" \
  dbus-run-session -- /usr/bin/python3 "$here/atspi_e2e.py" bus "$build/numora" \
  "$build/numora-xtool" $orca_dir || status=1
timeout -k 5 60 "$root/tests/platform/x11/with_xvfb.sh" \
  env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS \
  /usr/bin/python3 "$here/atspi_e2e.py" nobus "$build/numora" || status=1
if ((status)); then
  echo "a11y-e2e: FAILED"
  exit 1
fi
echo "a11y-e2e: passed"
