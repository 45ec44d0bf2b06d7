#!/usr/bin/env bash
# answerLine (compile, evaluate, format) against an earlier commit's engine, in the same
# run: both builds of bench/answer_line.cpp alternate, the fastest batch of each counting.
# Usage: bench/answer_vs_commit.sh REV [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:?usage: answer_vs_commit.sh REV [ROUNDS]}
rounds=${2:-4000}
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/tree" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

git -C "$root" worktree add --detach -q "$work/tree" "$rev"
for side in now then; do
  src=$root
  [ "$side" = then ] && src=$work/tree
  cmake -S "$src" -B "$work/build-$side" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMORA_TESTS=OFF \
    -DNUMORA_BENCH=OFF >/dev/null
  cmake --build "$work/build-$side" -j "$(nproc)" --target numora_engine >/dev/null
  flags=()
  # An engine whose answerLine was still a free function taking it.
  if [ "$side" = then ] && ! grep -q 'LineAnswer answerLine' "$src/src/expression/expression_real.h"; then
    flags=(-DNUMORA_FREE_ANSWER_LINE)
  fi
  g++ -std=c++20 -O2 "${flags[@]}" -I"$src/src" "$root/bench/answer_line.cpp" \
    "$work/build-$side/src/expression/libnumora_engine.a" \
    "$work/build-$side/src/number/libnumora_number.a" \
    "$work/build-$side/src/util/libnumora_util.a" -o "$work/answer-$side"
done
for i in 1 2 3 4 5; do
  echo "now $("$work/answer-now" "$root/bench/corpus.tsv" "$rounds")"
  echo "then $("$work/answer-then" "$root/bench/corpus.tsv" "$rounds")"
done | awk -v rev="$(git -C "$root" rev-parse --short "$rev")" '
  !($1 in best) || $2 < best[$1] { best[$1] = $2 }
  END {
    printf "answerLine, %s: %.1f ns/line\n", rev, best["then"]
    printf "answerLine, this tree: %.1f ns/line\n", best["now"]
    printf "speed-up: %.2fx\n", best["then"] / best["now"]
  }'
