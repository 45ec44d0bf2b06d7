#!/usr/bin/env bash
# Long lines through numora-calc: seconds and peak memory per input byte for lines of
# 1, 4 and 16 MB of each kind (a sum 1+1+...+1, a product 1*1*...*1 and a comma list
# 1,1,...,1), one process per line, best of RUNS runs (default 1).
# Usage: bench/calc_long_lines.sh [path/to/numora-calc] [MB ...]
set -euo pipefail
calc=${1:-build/numora-calc}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 4 16)
runs=${RUNS:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A line of `bytes` bytes (rounded down to an odd count): 1, then "op 1" pairs.
line() { # op bytes
  awk -v op="$1" -v n="$2" 'BEGIN {
    pairs = int((n - 1) / 2); s = op "1";
    while (length(s) < 2 * pairs) s = s s;
    printf "1%s\n", substr(s, 1, 2 * pairs);
  }'
}

# Seconds (wall clock and processor), peak resident kilobytes and the answer.
measure() { # input
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$calc" <"$1" >"$work/out" 2>"$work/err" || true
  read -r wall user sys kb <"$work/time"
  echo "$wall $(echo "$user + $sys" | bc -l) $kb $(head -c 40 "$work/out")"
}

echo 1 >"$work/tiny"
read -r _ _ base_kb _ < <(measure "$work/tiny")
printf 'numora-calc: %s\npeak of a one-byte line: %.1f MB\n\n' "$calc" "$(echo "$base_kb / 1024" | bc -l)"
printf '%-8s %6s %11s %9s %9s %10s %9s %12s  %s\n' kind MB bytes 'wall s' 'cpu s' 'ns/byte' 'peak MB' 'peak B/byte' answer
for mb in "${sizes[@]}"; do
  for kind in sum product list; do
    case $kind in sum) op='+' ;; product) op='*' ;; list) op=',' ;; esac
    line "$op" $((mb * 1000000)) >"$work/line"
    bytes=$(($(wc -c <"$work/line") - 1))
    best=
    for _ in $(seq "$runs"); do
      read -r wall cpu kb answer < <(measure "$work/line")
      if [ -z "$best" ] || [ "$(echo "$wall < $best" | bc -l)" = 1 ]; then
        best=$wall best_cpu=$cpu best_kb=$kb best_answer=${answer:-"(none: $(head -c 60 "$work/err"))"}
      fi
    done
    printf '%-8s %6s %11d %9.2f %9.2f %10.1f %9.1f %12.1f  %s\n' "$kind" "$mb" "$bytes" "$best" \
      "$best_cpu" "$(echo "$best * 1000000000 / $bytes" | bc -l)" "$(echo "$best_kb / 1024" | bc -l)" \
      "$(echo "$best_kb * 1024 / $bytes" | bc -l)" "$best_answer"
  done
done
