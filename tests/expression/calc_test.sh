#!/usr/bin/env bash
# numora-calc as a terminal user and a script see it.
set -u
calc=$1
failures=0
check() { # name expected actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

check argument "14" "$("$calc" '2*(3+4)')"
check stdin "0.333333333333333333" "$(echo '1/3' | "$calc")"
check "variables persist" $'5\n10' "$("$calc" 'x = 5' 'x * 2')"
check "stdin lines, CR dropped, no final newline" $'3\n4\n7' "$(printf 'a=3\r\nb=4\na+b' | "$calc")"
check "dash expression" "3" "$("$calc" -- '-3 a')"
check "dash expression without --" "3" "$("$calc" '-3 a')"

out=$("$calc" '1+' '2' 2>/tmp/numora-calc-err.$$); status=$?
check "bad line writes an empty line" $'\n2' "$out"
check "bad line message" "numora-calc: line 1: does not compile" "$(cat /tmp/numora-calc-err.$$)"
check "bad line status" 1 "$status"
rm -f /tmp/numora-calc-err.$$
"$calc" '1' >/dev/null; check "good status" 0 $?

a=$("$calc" --seed 42 'rnd(1000)' 'rnd(1000)')
b=$("$calc" --seed=42 'rnd(1000)' 'rnd(1000)')
check "seed repeats" "$a" "$b"
"$calc" --seed x 1 >/dev/null 2>&1; check "bad seed status" 2 $?
"$calc" --help | grep -q 'usage: numora-calc'; check help 0 $?
check "loop bound" "nan" "$("$calc" '1 ?w 1')"
check "whole numbers to the last digit" $'72005414979073273308\n54907577970455535872\n-9999999999999999999' \
  "$("$calc" '72005414979073273308' '54907577970455535872' '-(10**19-1)')"

# Many lines through one process.
lines=$(seq 1 20000 | sed 's/$/*2/' | "$calc" | tail -n 1)
check "many lines" "40000" "$lines"

if [ "$failures" -eq 0 ]; then echo "numora-calc: all checks passed"; fi
exit $((failures > 0))
