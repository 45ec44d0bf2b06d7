#!/usr/bin/env bash
# Runs numora-long-lines-window on a virtual display of its own. Arguments: the build
# folder (default build/), which holds numora-long-lines-window, and the numora program to
# measure (default the one in that folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
program=${2:-$build/numora}
exec "$root/tests/platform/x11/with_xvfb.sh" "$build/numora-long-lines-window" "$program"
