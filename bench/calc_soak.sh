#!/usr/bin/env bash
# numora-calc through a long day of mixed lines (bench/soak_mix.h: distinct names, sums,
# prose, assignments to a few names, a 20 kB line every thousand): its peak resident
# memory, against another build's numora-calc in the same run when one is given.
# Target: at most 8 MB at peak for 10,000,000 lines.
# Usage: bench/calc_soak.sh [BUILD] [LINES] [OTHER-NUMORA-CALC]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
lines=${2:-10000000}
other=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Peak kilobytes and seconds of one numora-calc over the mix; the answers are counted.
run() { # numora-calc
  "$build/numora-soak-lines" "$lines" |
    /usr/bin/time -f '%M %e' -o "$work/time" "$1" 2>/dev/null | wc -l >"$work/count" || true
  read -r kb seconds < <(tail -1 "$work/time")
  echo "$kb $seconds $(cat "$work/count")"
}

status=0
read -r kb seconds count < <(run "$build/numora-calc")
printf 'this build:  %d lines answered in %.1f s, peak %.1f MB\n' "$count" "$seconds" \
  "$(echo "$kb / 1024" | bc -l)"
[ "$count" -eq "$lines" ] || { echo "NOT met: $count answers for $lines lines"; status=1; }
if [ -n "$other" ]; then
  read -r okb oseconds ocount < <(run "$other")
  printf 'other build: %d lines answered in %.1f s, peak %.1f MB (%s)\n' "$ocount" "$oseconds" \
    "$(echo "$okb / 1024" | bc -l)" "$other"
fi
if [ "$kb" -le 8192 ]; then
  echo "met: peak at most 8 MB"
else
  echo "NOT met: peak above 8 MB"
  status=1
fi
exit $status
