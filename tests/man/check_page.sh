#!/usr/bin/env bash
# A manual page against its program: groff and man render it without a warning, mandoc's
# linter (where installed) and lexgrog find nothing wrong, and the page names exactly the
# options that the program's --help lists, so that the two cannot drift apart.
# The program's --help fits 80 columns and names the language's page, numora(7), as the
# page does. Without a PROGRAM (a page of no command) only the rendering is checked.
# Usage: check_page.sh PAGE [PROGRAM]
set -u
page=$1
program=${2:-}
failures=0
fail() { # what [details]
  printf 'FAIL %s\n' "$1"
  if [ $# -gt 1 ]; then printf '%s\n' "$2" | sed 's/^/  /'; fi
  failures=$((failures + 1))
}

if [ ! -r "$page" ]; then
  echo "FAIL cannot read $page"
  exit 1
fi

out=$(groff -ww -man -z "$page" 2>&1)
[ -z "$out" ] || fail "groff warns" "$out"
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$out" ] || fail "man warns" "$out"
if command -v mandoc >/dev/null; then
  out=$(mandoc -T lint "$page" 2>&1)
  [ -z "$out" ] || fail "mandoc -T lint" "$out"
else
  echo "note: mandoc is not installed, its linter did not run"
fi
out=$(lexgrog "$page" 2>&1) || fail "lexgrog finds no NAME section" "$out"

if [ -z "$program" ]; then
  if [ "$failures" -eq 0 ]; then echo "$page: renders cleanly"; fi
  exit $((failures > 0))
fi

# The options a text lists: the words of one or two dashes and a letter that begin its
# lines, "-h, --help" giving two. The page is rendered on lines long enough that no
# paragraph wraps, so only its option tags and examples begin lines.
options() {
  sed -nE 's/^[[:space:]]*(--?[A-Za-z][-A-Za-z0-9]*(,[[:space:]]*--?[A-Za-z][-A-Za-z0-9]*)*).*/\1/p' |
    tr ',' '\n' | tr -d ' \t' | sort -u
}
help=$("$program" --help) || fail "$program --help exits with status $?"
from_help=$(printf '%s\n' "$help" | options)
from_page=$(groff -man -Tascii -P-cbou -rLL=5000n "$page" 2>/dev/null | options)
[ -n "$from_help" ] || fail "$program --help lists no option"
only_help=$(comm -23 <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page"))
only_page=$(comm -13 <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page"))
[ -z "$only_help" ] || fail "options in --help but not in the page" "$only_help"
[ -z "$only_page" ] || fail "options in the page but not in --help" "$only_page"

long=$(printf '%s\n' "$help" | awk 'length > 80 { print length ": " $0 }')
[ -z "$long" ] || fail "$program --help has lines over 80 columns" "$long"
printf '%s\n' "$help" | grep -qF 'man 7 numora' || fail "$program --help does not name numora(7)"
grep -qF '.BR numora (7)' "$page" || fail "the page does not name numora(7)"

if [ "$failures" -eq 0 ]; then
  echo "$page: renders cleanly; options $(echo $from_help) as in $program --help"
fi
exit $((failures > 0))
