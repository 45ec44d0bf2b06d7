#!/usr/bin/env bash
# Checks that no two sources under src/ (the .cpp and .c files, each of which becomes an
# object named after it) share a file name, letter case aside, as the Windows builds'
# file systems see it. Files of the same role in two backends carry the backend in their
# names (x11open.cpp, waylandopen.cpp). Headers are always included by their folder's
# path ("util/limits.h") and are not checked.
#
# Usage: tools/check-source-names.sh [ROOT]     the check (ROOT: the project folder)
#        tools/check-source-names.sh --self-test  adds files to copies of src/: the check must
#                                                 refuse each name it should, and only those
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

check() { # root
    local root=$1 names clashes name
    names=$(cd "$root" && find src -type f \( -iname '*.cpp' -o -iname '*.c' \) | sort)
    clashes=$(sed 's|.*/||' <<<"$names" | sort -f | uniq -di)
    if [ -n "$clashes" ]; then
        while IFS= read -r name; do
            echo "FAIL one name, several sources: $(grep -i "/${name//./\\.}\$" <<<"$names" | tr '\n' ' ')"
        done <<<"$clashes"
        return 1
    fi
    echo "source names: $(wc -l <<<"$names") sources under src/, no name twice"
}

self_test() { # root
    local root=$1 failed=0 file expected got
    work=$(mktemp -d) # global: the exit trap removes it
    trap 'rm -rf "$work"' EXIT
    # A file added to a fresh copy of src/, and whether the check must then pass or fail.
    local cases='-|pass
app/xdesktop.cpp|fail
util/sub/screen.cpp|fail
platform/Screen.cpp|fail
graphics/DIB.CPP|fail
graphics/screen.c|pass
app/xdesktop.h|pass'
    while IFS='|' read -r file expected; do
        rm -rf "$work/src"
        cp -r "$root/src" "$work/src"
        if [ "$file" != - ]; then
            mkdir -p "$(dirname "$work/src/$file")"
            echo '// added by the self-test' >"$work/src/$file"
        fi
        got=pass
        check "$work" >"$work/out" || got=fail
        if [ "$got" = "$expected" ]; then
            echo "self-test: ok   ${file/#-/nothing} added: $expected ($(head -1 "$work/out"))"
        else
            echo "self-test: FAIL ${file/#-/nothing} added: the check should $expected: $(cat "$work/out")"
            failed=1
        fi
    done <<<"$cases"
    return "$failed"
}

if [ "${1:-}" = --self-test ]; then
    self_test "${2:-$here}"
else
    check "${1:-$here}"
fi
