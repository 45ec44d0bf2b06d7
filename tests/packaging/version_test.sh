#!/usr/bin/env bash
# One version everywhere a user or a package manager reads it: the CMake project's, the
# Debian changelog's newest entry, the metainfo's newest release, and what numora and
# numora-calc say to --version.
# usage: version_test.sh VERSION SOURCE-FOLDER NUMORA NUMORA-CALC
set -uo pipefail
version=$1 root=$2 numora=$3 calc=$4
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
expect() { # what found
  if [ "$2" = "$version" ]; then
    echo "ok   $1: $2"
  else
    fail "$1 says '$2', the CMake project $version"
  fi
}

expect "debian/changelog" "$(sed -n '1s/^[a-z0-9.+-]* (\([^)]*\)).*/\1/p' "$root/debian/changelog")"
# Releases are listed newest first.
expect "metainfo" "$(grep -o '<release version="[^"]*"' "$root"/packaging/*.metainfo.xml |
  head -n 1 | sed 's/.*version="\([^"]*\)"/\1/')"
answer=$("$calc" --version) || fail "numora-calc --version exits with status $?"
expect "numora-calc --version" "${answer#numora-calc }"
answer=$("$numora" --version) || fail "numora --version exits with status $?"
expect "numora --version" "${answer#numora }"
exit $((failures > 0))
