#!/usr/bin/env bash
# Sets up, builds and runs numora. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)"
if [ -x "$root/build/numora" ]; then
  exec "$root/build/numora" "$@"
fi
exec "$root/build/numora-calc" "$@"
