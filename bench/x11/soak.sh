#!/usr/bin/env bash
# Runs numora-soak-window on a virtual display of its own. Arguments: the build folder
# (default build/), which holds numora-soak-window, the number of copies (default
# 1,000,000) and the numora program to measure (default the one in that folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
copies=${2:-1000000}
program=${3:-$build/numora}
exec "$root/tests/platform/x11/with_xvfb.sh" "$build/numora-soak-window" "$copies" "$program"
