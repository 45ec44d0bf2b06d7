#!/bin/bash
# Checks that the units of src/platform build on one another one way only.
#
#   tests/platform/check_units.sh [ROOT [ARCHIVE...]]
#   tests/platform/check_units.sh --self-test [ROOT]
#
# ROOT is the project folder (default: the one this script is in). Every file of
# src/platform belongs to a unit; each unit may include the headers of the units that
# RULES lists for it, its own, and the interface headers (win32.h, desktop.h, subset.h).
# The includes between units run in no circle, and files outside src/platform include
# none of its internal headers. Given the built archives (libnumora_platform.a, ...), the
# calls between their objects are held to the same rules, so that no unit reaches another
# through a declaration in an interface header either.
# --self-test breaks copies of the folder in ways the check must catch.
set -u

# A unit and the units it builds on.
RULES='
core:
canvas: core
icon:
user32: core canvas icon
gdi32: core canvas
kernel32: core
clipbook: core
accessible: core
entry:
nodisplay:
process:
headless/headless:
x11/xdesktop:
x11/x11open: x11/xdesktop atk/atkdesktop
atk/atkbridge:
atk/atkdesktop: atk/atkbridge x11/xdesktop
wayland/watcher:
wayland/waylanddesktop: wayland/watcher x11/xdesktop
wayland/waylandopen: wayland/waylanddesktop wayland/wldesktop x11/xdesktop atk/atkdesktop
wayland/wlgeometry:
wayland/wlerrorbox: x11/xdesktop
wayland/wldesktop: wayland/watcher wayland/wlerrorbox wayland/wlgeometry x11/xdesktop
'
# Interface headers: any unit may include them.
INTERFACES='win32 desktop subset'
# Files of a unit under another name.
MEMBERS='objects=core icon_data=icon x11/displaydesktop=x11/xdesktop x11/xclipboard=x11/xdesktop
x11/xerrorbox=x11/xdesktop x11/xdpi=x11/xdesktop x11/xicon=x11/xdesktop
x11/xevents=x11/xdesktop x11/xwindow=x11/xdesktop x11/xwindowmanager=x11/xdesktop
x11/xrelay=x11/xdesktop wayland/wlglyphs=wayland/wlerrorbox'
# Headers that nothing outside src/platform includes.
INTERNAL='core.h objects.h canvas.h icon.h icon_data.h x11/xdesktop.h'

# The awk functions that know the rules.
UNITS='
function setup(   n, i, line, parts, m) {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) {
        line = lines[i]
        if (line !~ /:/) continue
        known[substr(line, 1, index(line, ":") - 1)] = " " substr(line, index(line, ":") + 1) " "
    }
    n = split(interfaces, parts, " ")
    for (i = 1; i <= n; i++) iface[parts[i]] = 1
    n = split(members, parts, /[ \n]+/)
    for (i = 1; i <= n; i++) if (split(parts[i], m, "=") == 2) member[m[1]] = m[2]
}
function unit(path) {
    sub(/\.[^.\/]*$/, "", path)
    return (path in member) ? member[path] : path
}
function may(from, to) { return from == to || (to in iface) || index(known[from], " " to " ") > 0 }
'

check() { # root archives...
    local root=$1 dir=$1/src/platform failures=0 edges files
    shift
    edges=$(mktemp)
    files=$(cd "$dir" && find . \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

    # Includes inside the folder: "platform/x.h", or "x.h" beside the including file.
    failures=$(awk -v rules="$RULES" -v interfaces="$INTERFACES" -v members="$MEMBERS" \
        -v edges="$edges" "$UNITS"'
        BEGIN { setup(); bad = 0 }
        FNR == NR {
            file[$0] = 1
            if (!(unit($0) in known) && !(unit($0) in iface)) {
                print "src/platform/" $0 ": unit " unit($0) " is not in the rules" > "/dev/stderr"
                bad++
            }
            next
        }
        {
            from = substr($0, 1, index($0, ":") - 1)
            name = $0; sub(/^[^"]*"/, "", name); sub(/".*/, "", name)
            here = from; sub(/[^\/]*$/, "", here)
            if (name ~ /^platform\//) target = substr(name, 10)
            else if ((here name) in file) target = here name
            else next
            if (unit(target) == unit(from)) next
            print unit(from), unit(target) > edges
            if (!may(unit(from), unit(target))) {
                print "src/platform/" from ": " unit(from) " may not include " unit(target) \
                    > "/dev/stderr"
                bad++
            }
        }
        END { print bad }' <(printf '%s\n' "$files") \
        <(cd "$dir" && grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files))

    if ! tsort "$edges" >/dev/null 2>&1; then
        echo "src/platform: the includes between units run in a circle:" >&2
        tsort "$edges" 2>&1 >/dev/null | sed 's/^/  /' >&2
        failures=$((failures + 1))
    fi
    rm -f "$edges"

    local header file
    for header in $INTERNAL; do
        for file in $(cd "$root" &&
            grep -rlE "#[[:space:]]*include[[:space:]]*\"platform/$header\"" \
                --include='*.h' --include='*.cpp' src tests bench fuzz 2>/dev/null |
            grep -v '^src/platform/'); do
            echo "$file: includes platform/$header, which is internal to src/platform" >&2
            failures=$((failures + 1))
        done
    done

    # Calls between the objects of the archives: who defines each symbol, who uses it.
    if [ $# -gt 0 ]; then
        local calls
        calls=$(nm -A -g "$@" | awk -v rules="$RULES" -v interfaces="$INTERFACES" \
            -v members="$MEMBERS" -v sources="$files" "$UNITS"'
            BEGIN {
                setup()
                n = split(sources, list, "\n")
                for (i = 1; i <= n; i++) if (list[i] ~ /\.cpp$/) {
                    base = list[i]; sub(/.*\//, "", base); sub(/\.cpp$/, "", base)
                    path[base] = list[i]
                }
            }
            # archive:member.cpp.o:address type symbol, or archive:member.cpp.o: U symbol
            NF >= 2 {
                n = split($1, p, ":"); object = p[n - 1]; sub(/\.cpp\.o(bj)?$/, "", object)
                from = (object in path) ? unit(path[object]) : object
                if ($(NF - 1) ~ /^[TDBR]$/) definer[$NF] = from
                else if ($(NF - 1) == "U") used[from, $NF] = 1
            }
            END {
                for (use in used) {
                    split(use, u, SUBSEP)
                    if ((u[2] in definer) && !may(u[1], definer[u[2]]))
                        print u[1] " calls " definer[u[2]] ": " u[2]
                }
            }' | sort)
        if [ -n "$calls" ]; then
            printf '%s\n' "$calls" | c++filt >&2
            failures=$((failures + $(printf '%s\n' "$calls" | wc -l)))
        fi
    fi
    [ "$failures" -eq 0 ]
}

self_test() { # root
    local root=$1 failed=0 file line
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # A file of src/platform and a line added to it: each must make the check fail.
    local cases='core.cpp|#include "platform/canvas.h"
canvas.h|#include "platform/icon.h"
clipbook.cpp|#include "canvas.h"
desktop.h|#include "platform/subset.h"
new.cpp|#include "platform/win32.h"
../app/screen.cpp|#include "platform/core.h"'
    fresh() {
        rm -rf "$work/src"
        mkdir -p "$work/src/app"
        cp -r "$root/src/platform" "$work/src/platform"
    }
    fresh
    if ! check "$work" 2>"$work/out"; then
        echo "self-test: the untouched folder fails: $(cat "$work/out")"
        failed=1
    fi
    while IFS='|' read -r file line; do
        fresh
        echo "$line" >>"$work/src/platform/$file"
        if check "$work" 2>"$work/out"; then
            echo "self-test: not caught: $line in $file"
            failed=1
        else
            echo "self-test: $line in $file: $(head -1 "$work/out")"
        fi
    done <<<"$cases"
    [ "$failed" -eq 0 ]
}

here=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${1:-}" = --self-test ]; then
    self_test "${2:-$here}"
    exit
fi
root=${1:-$here}
[ $# -gt 0 ] && shift
if check "$root" "$@"; then
    echo "src/platform: every unit builds only on the units its rules name"
else
    exit 1
fi
