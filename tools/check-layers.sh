#!/usr/bin/env bash
# Checks that the source folders and the CMake targets depend on one another one way only,
# down the layers below (a folder may use the folders it lists, nothing else):
#
#   util                                     number: util
#   expression: number util                  calc: expression number util
#   platform: util                           graphics: platform util
#   framework: platform util                 app: framework graphics expression number
#                                                 platform util
#
# Folders are those directly under src/ (platform/x11, platform/wayland and
# platform/headless belong to platform). Only platform/x11 includes X11's headers, only
# platform/wayland Wayland's (its own generated protocol headers among them), and only
# platform/atk GLib's and ATK's. Includes are read from the sources; the target graph is CMake's own
# (--graphviz), from a configuration of the project in a folder of this script's own.
#
# Usage: tools/check-layers.sh           both checks
#        tools/check-layers.sh includes  the include check alone (no CMake run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}

declare -A allowed=(
  [util]=""
  [number]="util"
  [expression]="number util"
  [calc]="expression number util"
  [platform]="util"
  [graphics]="platform util"
  [framework]="platform util"
  [app]="framework graphics expression number platform util"
)
# The folder each target of ours is built from.
declare -A folderOf=(
  [numora_util]=util
  [numora_number]=number
  [numora_engine]=expression
  [numora_calc]=calc [numora-calc]=calc
  [numora_platform]=platform [numora_headless]=platform [numora_x11]=platform
  [numora_wayland]=platform [numora_wayland_protocols]=platform [numora_wayland_native]=platform [numora_atk]=platform [numora_atk_module]=platform
  [numora_winmain]=platform
  [numora_graphics]=graphics
  [numora_framework]=framework
  [numora_app]=app [numora_application]=app [numora]=app
)

failures=0
may_use() { # from to
  [ "$1" = "$2" ] && return 0
  local f
  for f in ${allowed[$1]}; do [ "$f" = "$2" ] && return 0; done
  return 1
}

if [ "$what" = all ] || [ "$what" = includes ]; then
  edges=0
  include_re='#[[:space:]]*include[[:space:]]*"([^"]+)"'
  while IFS= read -r line; do
    file=${line%%:*}
    [[ ${line#*:} =~ $include_re ]] || continue
    target=${BASH_REMATCH[1]}
    from=${file#"$root"/src/}
    from=${from%%/*}
    to=${target%%/*}
    [ "$to" = "$target" ] && continue # a file of the same folder, by its name alone
    if [ -z "${allowed[$from]+x}" ]; then
      echo "FAIL src/$from is no known folder (add it to tools/check-layers.sh)"
      failures=$((failures + 1))
      continue
    fi
    edges=$((edges + 1))
    if ! may_use "$from" "$to"; then
      echo "FAIL ${file#"$root"/}: $from includes $target"
      failures=$((failures + 1))
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include "' "$root/src" --include='*.h' --include='*.cpp')
  echo "includes: $edges between-folder includes checked"

  # The display systems' headers, each in its own folder.
  system_re='#[[:space:]]*include[[:space:]]*[<"]((X11/|wayland-|atk/|atk-bridge|glib|gobject/|gio/)[^">]*|[^">]*-protocol\.h)[">]'
  systems=0
  while IFS= read -r line; do
    file=${line%%:*}
    [[ ${line#*:} =~ $system_re ]] || continue
    header=${BASH_REMATCH[1]}
    place=${file#"$root"/src/}
    systems=$((systems + 1))
    case "$header" in
      X11/*) home=platform/x11/ ;;
      atk*|glib*|gobject/*|gio/*) home=platform/atk/ ;;
      *) home=platform/wayland/ ;;
    esac
    if [ "${place#"$home"}" = "$place" ]; then
      echo "FAIL ${file#"$root"/}: includes $header, which only src/$home may"
      failures=$((failures + 1))
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$root/src" --include='*.h' --include='*.cpp')
  echo "includes: $systems display system headers checked"
fi

if [ "$what" = all ] || [ "$what" = targets ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cmake -S "$root" -B "$work" -DNUMORA_TESTS=OFF -DNUMORA_BENCH=OFF --graphviz="$work/targets.dot" \
    >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
  edges=0
  while read -r from arrow to; do
    [ "$arrow" = "->" ] || continue
    case "$from" in numora*) ;; *) continue ;; esac
    case "$to" in numora_options) continue ;; numora*) ;; *) continue ;; esac
    for t in "$from" "$to"; do
      if [ -z "${folderOf[$t]+x}" ]; then
        echo "FAIL target $t belongs to no known folder (add it to tools/check-layers.sh)"
        failures=$((failures + 1))
      fi
    done
    [ -n "${folderOf[$from]+x}" ] && [ -n "${folderOf[$to]+x}" ] || continue
    edges=$((edges + 1))
    if ! may_use "${folderOf[$from]}" "${folderOf[$to]}"; then
      echo "FAIL target $from (${folderOf[$from]}) links $to (${folderOf[$to]})"
      failures=$((failures + 1))
    fi
  done < <(grep -- '->' "$work/targets.dot" | sed -n 's/.*\/\/ //p' | sort -u)
  echo "targets: $edges links between our targets checked"
fi

if ((failures)); then
  echo "$failures dependencies run the wrong way"
  exit 1
fi
echo "every dependency runs one way"
