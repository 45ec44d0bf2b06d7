#!/usr/bin/env bash
# Checks a manual page against its program: man and groff render it without a warning,
# mandoc's lint (when installed) finds nothing, and the long options (--name) that
# "PROGRAM --help" prints are exactly those the page names, so the two cannot drift apart.
# usage: check_page.sh PAGE PROGRAM
set -uo pipefail
page=$1 program=$2
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

if command -v man >/dev/null; then
  warnings=$(MANROFFSEQ= MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
fi
warnings=$(groff -ww -man -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -ww: $warnings"
if command -v mandoc >/dev/null; then
  lint=$(mandoc -T lint -W warning "$page" 2>&1)
  [ -z "$lint" ] || fail "mandoc -T lint: $lint"
fi

long_options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
help=$("$program" --help) || fail "$program --help ended with status $?"
# Plain text without hyphenation or line breaks inside words.
text=$(groff -man -Tascii -P-cbou -rHY=0 -rLL=200n "$page" 2>/dev/null)
in_help=$(long_options <<<"$help")
in_page=$(long_options <<<"$text")
[ -n "$in_help" ] || fail "$program --help names no option"
only_help=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
only_page=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
[ -z "$only_help" ] || fail "options of --help missing from the page:" $only_help
[ -z "$only_page" ] || fail "options in the page that --help does not list:" $only_page

if [ "$failures" = 0 ]; then
  echo "ok   ${page##*/}: renders cleanly; options" $in_help
fi
exit $((failures > 0))
