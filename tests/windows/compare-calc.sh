#!/usr/bin/env bash
# numora-calc on Windows must print, byte for byte, what numora-calc prints on Linux.
# usage: compare-calc.sh NATIVE-numora-calc WINDOWS-numora-calc.exe
# Runs the fixed corpus beside this script and a generated one that sweeps every function
# and the formatter over pseudo-random arguments (drawn by numora's own seeded rnd, so the
# arguments are the same on both sides). Standard output, standard error and the exit
# status are compared. Windows programs run through wine-run.sh.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$1
windows=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sweep() {
  local n=150 f
  for f in sin cos tan asin acos atan sinh cosh tanh asinh acosh atanh log10 log2 ln; do
    for _ in $(seq $n); do
      case $f in
        asin | acos | atanh) echo "$f(rnd(-1, 1))" ;;
        acosh) echo "$f(1 + rnd(0, 10) ** 2)" ;;
        log10 | log2 | ln) echo "$f(rnd(0, 10) ** rnd(-40, 40))" ;;
        *) echo "$f(rnd(-10, 10))" ;;
      esac
    done
  done
  for _ in $(seq $n); do
    echo "sin(rnd(-1e6, 1e6))"
    echo "cos(2 ** rnd(0, 16000))"
    echo "tan(rnd(0, 1e20))"
    echo "atan(rnds(3), rnds(3))"
    echo "log(rnd(0, 100), rnd(0, 1e10))"
    echo "rnd(0, 10) ** rnd(-30, 30)"
    echo "rnds(1.2) ** round rnds(200)"
    echo "10 ** round rnds(4950)"
    echo "rnds(1) * 10 ** rnds(4900)"
    echo "1 / rnds(1e-3)"
    echo "round rnds(1e25) / 1000"
  done
}

status=0
run_corpus() { # name file
  local name=$1 file=$2 agree=1
  "$native" --seed 42 <"$file" >"$work/$name.native.out" 2>"$work/$name.native.err"
  echo $? >"$work/$name.native.status"
  "$here/wine-run.sh" "$windows" --seed 42 <"$file" >"$work/$name.windows.out" \
    2>"$work/$name.windows.err"
  echo $? >"$work/$name.windows.status"
  local lines
  lines=$(wc -l <"$file")
  for part in out err status; do
    if ! cmp -s "$work/$name.native.$part" "$work/$name.windows.$part"; then
      echo "FAIL $name: standard $part differs (< Linux, > Windows)"
      if [ "$part" = out ]; then
        paste -d '\t' "$file" "$work/$name.native.out" "$work/$name.windows.out" |
          awk -F '\t' '$2 != $3 { printf "  %-40s < %s\n  %-40s > %s\n", $1, $2, "", $3 }' |
          head -n 40
      else
        diff "$work/$name.native.$part" "$work/$name.windows.$part" | head -n 20
      fi
      agree=0
    fi
  done
  # A run that printed nothing proves nothing.
  if [ "$(wc -l <"$work/$name.native.out")" -ne "$lines" ]; then
    echo "FAIL $name: expected $lines output lines, got $(wc -l <"$work/$name.native.out")"
    agree=0
  fi
  if [ $agree -eq 1 ]; then
    echo "ok   $name: $lines lines agree"
  else
    status=1
  fi
}

run_corpus corpus "$here/calc-corpus.txt"
sweep >"$work/sweep.txt"
run_corpus sweep "$work/sweep.txt"
exit $status
