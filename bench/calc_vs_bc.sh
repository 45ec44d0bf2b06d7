#!/usr/bin/env bash
# numora-calc against bc -l on the same 100,000 lines of plain arithmetic, whole
# processes, best of three runs each. Usage: bench/calc_vs_bc.sh [path/to/numora-calc]
set -euo pipefail
calc=${1:-build/numora-calc}
lines=${LINES_COUNT:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Numbers, + - * /, brackets: the same text is valid for both programs.
awk -v n="$lines" 'BEGIN {
  srand(20261213);
  ops[0] = "+"; ops[1] = "-"; ops[2] = "*"; ops[3] = "/";
  for (i = 0; i < n; i++) {
    terms = 2 + int(rand() * 5); line = "";
    for (t = 0; t < terms; t++) {
      num = int(rand() * 10000) / (rand() < 0.5 ? 1 : 100);
      if (num == 0) num = 7;
      term = num;
      if (rand() < 0.3) term = "(" num "+" (1 + int(rand() * 99)) ")";
      line = line (t ? ops[int(rand() * 4)] : "") term;
    }
    print line;
  }
}' > "$work/lines"

best() { # command... ; prints the best processor time (user + system, seconds) of three runs
  # Processor time rather than wall time, so that other load on the machine does not
  # decide the figure.
  local best= t
  for _ in 1 2 3; do
    t=$( { TIMEFORMAT='%U %S'; time "$@" < "$work/lines" > /dev/null; } 2>&1 | awk '{print $1 + $2}')
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

ours=$(best "$calc")
theirs=$(best bc -l)
printf 'lines: %d\nnumora-calc: %.3f s processor time\nbc -l:       %.3f s processor time\nratio bc/numora-calc: %.1fx\n' \
  "$lines" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
