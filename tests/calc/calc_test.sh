#!/usr/bin/env bash
# numora-calc as a terminal user and a script see it.
set -u
calc=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
# The worked loop and the die that --help shows do what it says.
"$calc" --help | grep -qF "numora-calc 'n=5, f=1' 'n ?w (n--, f*=n)' f     prints 5, 0 and 120"
check "help shows the factorial" 0 $?
check "factorial as shown" $'5\n0\n120' "$("$calc" 'n=5, f=1' 'n ?w (n--, f*=n)' f)"
"$calc" --help | grep -qF "rnd(6) lf % 6 + 1"; check "help shows the die" 0 $?
check "die as shown" "1 2 3 4 5 6" \
  "$(for _ in $(seq 600); do echo 'rnd(6) lf % 6 + 1'; done | "$calc" --seed 3 | sort -u | xargs)"
check "loop bound" "nan" "$("$calc" '1 ?w 1')"
# One budget of steps is the whole work bound: no count of repetitions besides it.
"$calc" --help | grep -qi 'repetitions\|repetition limit'; check "help names no repetition limit" 1 $?
check "more repetitions than the steps' default" 1 "$("$calc" --steps 1e8 'i = 0' '(i += 1) < 2e7 ?w 0' 'i == 2e7' | tail -1)"
# The work bound: the window's by default, raised or lifted by an option. A stopped line
# writes the window's nan, a message, and counts as a line without a value.
loop=('i = 0' 'i < 5e6 ?w (i += 1)' 'i >= 5e6')
while IFS='|' read -r name options expected status message; do
  # shellcheck disable=SC2086 # the options are words
  out=$("$calc" $options "${loop[@]}" 2>"$work/err"); got=$?
  check "$name: output" "$expected" "$(printf '%s' "$out" | tr '\n' ' ')"
  check "$name: status" "$status" "$got"
  check "$name: message" "$message" "$(cat "$work/err")"
done <<'ROWS'
default bound|--seed 1|0 nan 0|1|numora-calc: line 2: stopped by the work bound (--steps N or --no-limit)
--steps raises it|--steps 1e8|0 0 1|0|
--steps= lowers it|--steps=1000|0 nan 0|1|numora-calc: line 2: stopped by the work bound (--steps N or --no-limit)
--no-limit lifts it|--no-limit|0 0 1|0|
ROWS
for bad in '--steps=' '--steps 0' '--steps x' '--steps -5' '--steps=1.5' '--steps=1e99999'; do
  # shellcheck disable=SC2086
  "$calc" $bad 1 >/dev/null 2>"$work/err"; status=$?
  check "bad $bad: status" 2 "$status"
  check "bad $bad: message" "numora-calc: --steps needs a whole number above 0" "$(cat "$work/err")"
done
"$calc" --steps >/dev/null 2>&1; check "--steps without its number: status" 2 $?
check "whole numbers to the last digit" $'72005414979073273308\n54907577970455535872\n-9999999999999999999' \
  "$("$calc" '72005414979073273308' '54907577970455535872' '-(10**19-1)')"

# Many lines through one process.
lines=$(seq 1 20000 | sed 's/$/*2/' | "$calc" | tail -n 1)
check "many lines" "40000" "$lines"

# Options: a word of -- and a letter must be a known one; every expression still works.
"$calc" --bogus 7 >"$work/out" 2>"$work/err"; status=$?
check "unknown option status" 2 "$status"
check "unknown option message" \
  "numora-calc: unknown option --bogus (put -- before an expression that starts with --)" \
  "$(cat "$work/err")"
check "unknown option evaluates nothing" "" "$(cat "$work/out")"
"$calc" --help=x >/dev/null 2>&1; check "option with a value it does not take" 2 $?
check "expressions that start with -" $'-2\n-1\n-1\n-1\n3' "$("$calc" -5+3 -x-1 -- --x --help 3)"
version=$(sed -n 's/^project(numora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
check version "numora-calc $version" "$("$calc" --version)"
check "-h is --help" "$("$calc" --help)" "$("$calc" -h)"

# Line by line: the answer to a line comes while the input is still open, so a program
# can wait for it before it writes the next line.
coproc CALC { "$calc"; }
calc_pid=$CALC_PID
echo '1+1' >&"${CALC[1]}"
first=timeout; read -r -t 20 -u "${CALC[0]}" first
check "answer before the next line" 2 "$first"
echo '2+2' >&"${CALC[1]}"
second=timeout; read -r -t 20 -u "${CALC[0]}" second
check "second answer" 4 "$second"
exec {CALC[1]}>&-
wait "$calc_pid"; check "status after line by line" 0 $?

# A line of blanks only is no expression: an empty line, no message, no effect on the status.
printf '1+1\n\n \t \r\n2+2\n\r\n' | "$calc" >"$work/out" 2>"$work/err"; status=$?
check "blank lines: output" $'2\n\n\n4\n\nx' "$(cat "$work/out"; printf x)"
check "blank lines: quiet" "" "$(cat "$work/err")"
check "blank lines: status" 0 "$status"
check "blank arguments" $'\n3' "$("$calc" ' ' 1+2)"
printf '\n1+\n' | "$calc" >/dev/null 2>"$work/err"
check "blank lines keep the line numbers" "numora-calc: line 2: does not compile" "$(cat "$work/err")"

# A zero byte ends what is evaluated of its line.
check "zero byte" $'2\n4' "$(printf '1+1\0junk\n2+2\n' | "$calc")"

# Failed writes and reads are errors, not success; a reader that stops early is not.
"$calc" 1 >/dev/full 2>"$work/err"; status=$?
check "full disk status" 2 "$status"
check "full disk message" "numora-calc: cannot write the results: No space left on device" \
  "$(cat "$work/err")"
seq 1 5000 | "$calc" >/dev/full 2>"$work/err"; check "full disk from input" 2 $?
check "full disk message once" 1 "$(wc -l <"$work/err")"
"$calc" --help >/dev/full 2>/dev/null; check "full disk help" 2 $?
"$calc" </ >"$work/out" 2>"$work/err"; status=$?
check "read error status" 2 "$status"
# The reason is the system's own: "Is a directory" on Linux, "Invalid argument" on Windows.
case $(cat "$work/err") in
  "numora-calc: cannot read the expressions: "?*) ;;
  *) check "read error message" "numora-calc: cannot read the expressions: <reason>" "$(cat "$work/err")" ;;
esac
check "early reader" 1 "$(seq 1 300000 | "$calc" 2>"$work/err" | head -n 1)"
check "early reader is quiet" "" "$(cat "$work/err")"
(trap '' PIPE; seq 1 300000 2>/dev/null | "$calc" 2>"$work/err" | head -n 1 >/dev/null)
check "early reader with SIGPIPE ignored is quiet" "" "$(cat "$work/err")"

# The longest line that is compiled, 16 MiB, and one byte more (the parser skips blanks).
bound=$((16 << 20))
{
  printf 1; head -c $((bound - 1)) /dev/zero | tr '\0' ' '; printf '\r\n'
  printf 2; head -c "$bound" /dev/zero | tr '\0' ' '; printf '\n'
  echo 3
} | "$calc" >"$work/out" 2>"$work/err"; status=$?
check "long lines" $'1\n\n3' "$(cat "$work/out")"
check "too long message" "numora-calc: line 2: too long" "$(cat "$work/err")"
check "too long status" 1 "$status"

# Under a memory limit (where the program runs under one at all: not with AddressSanitizer
# or Wine): a line far beyond the bound is read in bounded memory, and a line the engine
# has no memory for is an error of that line alone.
limit=40000 # KiB: the program, one line at the bound and little more
if [ "$( (ulimit -v $limit; "$calc" 1+1) 2>/dev/null)" = 2 ]; then
  {
    head -c $((4 * bound)) /dev/zero | tr '\0' ' '; printf '\n'
    awk -v n=$((bound - 2)) 'BEGIN { s = "a+"; while (length(s) < n) s = s s; printf "%sa\n", substr(s, 1, n) }'
    echo 'b=7, b*6'
  } >"$work/in"
  (ulimit -v $limit; "$calc" <"$work/in" >"$work/out" 2>"$work/err"); status=$?
  check "bounded memory" $'\n\n7' "$(cat "$work/out")"
  check "out of memory message" $'numora-calc: line 1: too long\nnumora-calc: line 2: out of memory' \
    "$(cat "$work/err")"
  check "out of memory status" 1 "$status"
else
  echo "skipped: the memory limit checks (the program does not run under ulimit -v $limit)"
fi

if [ "$failures" -eq 0 ]; then echo "numora-calc: all checks passed"; fi
exit $((failures > 0))
