#!/usr/bin/env bash
# Runs numora-wayland-bench and numora-native-bench on sway (headless, with XWayland),
# started for them alone, with foot holding the focus as the user's own program would.
# Argument: the build folder (default build/), which holds numora, font.bmp and the two
# benchmarks. The native benchmark reads the output's frames, which come at its refresh:
# set to 1000 Hz for it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
. "$root/tests/wayland-e2e/compositor.sh"
for tool in sway Xwayland foot; do
  command -v "$tool" >/dev/null || { echo "wayland bench: $tool is not installed" >&2; exit 2; }
done
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP
e2e_prepare || exit 1
bench=$(e2e_install "$build/numora-wayland-bench")
native=$(e2e_install "$build/numora-native-bench")
numora=$(e2e_install "$build/numora")
font=$(e2e_install "$build/font.bmp")
e2e_start_sway || exit 1
e2e_spawn "$E2E_WORK/foot.log" foot sh -c "touch '$E2E_WORK/sway/foot-ready'; exec sleep 100000"
e2e_wait 10 test -e "$E2E_WORK/sway/foot-ready" || { echo "wayland bench: foot did not start" >&2; exit 1; }
sleep 0.5
e2e_as_user timeout 300 "$bench" "$numora" "$font"
status=$?
e2e_as_user timeout 5 swaymsg -- output '*' mode --custom 1024x768@1000Hz >/dev/null ||
  echo "wayland bench: the output's refresh stays as it was" >&2
e2e_as_user timeout 300 "$native" "$numora" "$font" || status=1
exit $status
