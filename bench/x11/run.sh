#!/usr/bin/env bash
# Runs numora-x11-bench on a virtual display of its own. Argument: the build folder
# (default build/), which holds numora, font.bmp and numora-x11-bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
exec "$root/tests/platform/x11/with_xvfb.sh" "$build/numora-x11-bench" "$build/numora" "$build/font.bmp"
