#!/usr/bin/env bash
# Two numora-calc builds give the same bytes for the same input: standard output,
# standard error and the exit status, over the benchmark corpus, the fuzzer's seeds (each
# a session of its own), the soak mix (bench/soak_mix.h) and generated texts of the
# language's words, all with one random seed. Prints what differs and exits 1 if anything
# does.
# Usage: bench/calc_same_answers.sh THIS-NUMORA-CALC OTHER-NUMORA-CALC [SOAK-LINES-PROGRAM]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
this=${1:?usage: calc_same_answers.sh THIS OTHER [numora-soak-lines]}
other=${2:?usage: calc_same_answers.sh THIS OTHER [numora-soak-lines]}
soak=${3:-$(dirname "$this")/numora-soak-lines}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
cut -f1 "$root/bench/corpus.tsv" | grep -v '^#' >"$work/corpus"
inputs+=("$work/corpus")
for seed in "$root"/fuzz/seeds/engine/*; do
  inputs+=("$seed")
done
"$soak" 300000 >"$work/soak"
inputs+=("$work/soak")
# Generated texts: random runs of the language's words, names that come back, numbers,
# prose and stray bytes, with a fixed seed of their own.
awk 'BEGIN {
  srand(31);
  n = split("+ - * / % ** = += -= *= /= %= **= , ( ) () ? : :< ?i ?w ?u && || ^^ == != < <= > >= ++ -- ! " \
            "sin cos tan asin acos atan sinh log log2 log10 ln lg loge rnd rnds abs sign int floor ceil round bool expand " \
            "lf lc lx lr l a s b deg pi exp true false inf nan 0 1 2 3 0.5 1e3 1e-5 12.75 1. x y z n k i " \
            "x1 total foo_bar $v the of Merge request #12 fix/item 2024-05-01 \t \\", word, " ");
  for (line = 0; line < 200000; line++) {
    len = 1 + int(rand() * 12); text = "";
    for (j = 0; j < len; j++) {
      w = word[1 + int(rand() * n)];
      if (rand() < 0.1) w = "n" int(rand() * 100000);
      text = text (rand() < 0.5 ? " " : "") w;
    }
    print text;
  }
}' >"$work/generated"
inputs+=("$work/generated")

status=0
lines=0
for input in "${inputs[@]}"; do
  for side in this other; do
    calc=$this
    [ $side = other ] && calc=$other
    "$calc" --seed 7 --steps 200000 <"$input" >"$work/$side.out" 2>"$work/$side.err"
    echo $? >"$work/$side.status"
  done
  lines=$((lines + $(wc -l <"$input")))
  for part in out err status; do
    if ! cmp -s "$work/this.$part" "$work/other.$part"; then
      echo "DIFFERENT $part for $(basename "$input"):"
      diff "$work/this.$part" "$work/other.$part" | head -5
      status=1
    fi
  done
done
echo "${#inputs[@]} inputs, $lines lines: $([ $status = 0 ] && echo "the same bytes" || echo "NOT the same")"
exit $status
