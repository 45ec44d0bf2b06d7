#!/usr/bin/env bash
# The Windows stage: cross-builds build-win32 and build-win64 with MinGW-w64, side by side,
# with their tests, release zips and installers, and runs every check on both programs under
# Wine: the 32-bit ones under the 32-bit Wine in a 32-bit prefix, as on a 32-bit Windows,
# the 64-bit ones under wine64 in a 64-bit prefix (each prefix inside its build folder; the
# first start takes some seconds). The two builds' checks run side by side too: they
# mostly wait, on Wine and on their X servers.
#   engine and formatter tests (GoogleTest, Windows programs)   ctest in the build folder
#   numora-calc.exe's own checks                                 tests/calc/calc_test.sh
#   numora-calc.exe against the Linux numora-calc                tests/windows/compare-calc.sh
#     (and the 32-bit one in the 64-bit prefix too, as on a 64-bit Windows)
#   numora.exe end to end on an X server (Xvfb)                  tests/windows/gui-test.sh
#   numora.exe as screen readers find it (MSAA, win events)      tests/windows/a11y-test.sh
#   the release zip, unzipped and run                            tests/windows/check-zip.sh
#   the installer: install, upgrade, run, uninstall              tests/windows/check-msi.sh
#   the programs' format and imports, the zip's files            tests/windows/check-outputs.sh
# The builds compile through ccache (scripts/compiler-cache.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
windows="$root/tests/windows"
. "$root/scripts/compiler-cache.sh"

build() { # win32:mingw-i686 or win64:mingw-x86_64
  local dir="$root/build-${1%%:*}"
  echo "== build ${dir##*/} (MinGW-w64, ${1#*:}) (at ${SECONDS} s)"
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/${1#*:}.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${gcc_optimized_args[@]}" -DNUMORA_TESTS=ON \
    -DNUMORA_BENCH=OFF "${cache_configure_args[@]}" >/dev/null
  cached_build "$dir" -j "$jobs"
  (cd "$dir" && cpack >/dev/null)
  cmake --build "$dir" --target msi >/dev/null
}

# Every check on one build, in its own prefix and from its own first X display:
#   checks win32|win64 FIRST-DISPLAY
checks() {
  local system=$1 build="$root/build-$1" calc
  export WINEPREFIX="$build/wineprefix" WINEARCH=$system WINEDEBUG=-all NUMORA_XVFB_FROM=$2
  echo "== $system: Wine prefix (at ${SECONDS} s)"
  # The 32-bit Wine hears of X11 programs' copies only through the i386 libXfixes, which its
  # packages merely recommend: without it, copies made outside Wine are lost or repeated.
  if [ "$system" = win32 ] && ! ldconfig -p | grep -q 'libXfixes\.so\.3 (libc6)'; then
    echo "FAIL no i386 libXfixes.so.3 for the 32-bit Wine (scripts/setup.sh test installs libxfixes3:i386)"
    return 1
  fi
  "$windows/wine-run.sh" wineboot -i >/dev/null 2>&1 || true
  # One Wine server for the build's checks: one that ends a moment after its last program
  # can meet the next program on its way out ("recvmsg: Connection reset by peer"). Wine's
  # own services are started here by wineboot, away from the tests' output pipes, which
  # they would otherwise hold open.
  wineserver -p 2>/dev/null || true

  echo "== $system: engine and formatter tests under Wine (at ${SECONDS} s)"
  # calc_test.sh runs its program directly; it runs below through Wine instead. A test whose
  # Wine process lost its server is run once more; a failure of the test itself fails both
  # times.
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" -E '^numora_calc$' \
    --repeat until-pass:2
  echo "== $system: numora-calc.exe's own checks (at ${SECONDS} s)"
  calc="$build/numora-calc-wine"
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$windows/wine-run.sh" "$build/numora-calc.exe" >"$calc"
  chmod +x "$calc"
  bash "$root/tests/calc/calc_test.sh" "$calc"
  echo "== $system: numora-calc.exe agrees with numora-calc (at ${SECONDS} s)"
  "$windows/compare-calc.sh" "$linux/numora-calc" "$build/numora-calc.exe"
  if [ "$system" = win64 ]; then
    # The 32-bit program as most 64-bit Windows run it, beside 64-bit ones (WoW64).
    echo "== win64: the 32-bit numora-calc.exe in the 64-bit prefix agrees too (at ${SECONDS} s)"
    "$windows/compare-calc.sh" "$linux/numora-calc" "$root/build-win32/numora-calc.exe"
  fi
  echo "== $system: numora.exe end to end under Xvfb (at ${SECONDS} s)"
  "$windows/gui-test.sh" "$build"
  echo "== $system: numora.exe as screen readers find it, through MSAA (at ${SECONDS} s)"
  "$windows/a11y-test.sh" "$build"
  echo "== $system: the release zip, unzipped and run as a user would (at ${SECONDS} s)"
  "$windows/check-zip.sh" "$build"
  echo "== $system: the installer, installed over an older one, run and uninstalled (at ${SECONDS} s)"
  "$windows/check-msi.sh" "$build"
  echo "== $system: programs, imports and release zip (at ${SECONDS} s)"
  if [ "$system" = win32 ]; then
    "$windows/check-outputs.sh" "$build" "PE32 executable" "Intel 80386"
  else
    "$windows/check-outputs.sh" "$build" "PE32+ executable" "x86-64"
  fi
  echo "== $system: every check passed (at ${SECONDS} s)"
}

# Jobs of this stage run side by side as process groups of their own, each with its output
# in a file, and end as a whole if the stage ends first.
groups=() group_logs=()
trap 'for group in "${groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done' EXIT
in_group() { # LOG COMMAND...
  local log=$1
  shift
  set -m
  (
    set +m # its own commands stay in its group
    "$@"
  ) >"$log" 2>&1 &
  groups+=($!)
  group_logs+=("$log")
  set +m
}
# Waits for the jobs begun, each one's output shown in the order they were begun; the
# status is the first failure's.
wait_groups() {
  local status=0 one index
  for index in "${!groups[@]}"; do
    one=0
    wait "${groups[$index]}" || one=$?
    cat "${group_logs[$index]}"
    if ((one != 0)); then
      echo "FAIL ${group_logs[$index]##*/} (status $one)"
      ((status != 0)) || status=$one
    fi
  done
  groups=() group_logs=()
  return "$status"
}

logs="$root/build-windows-logs"
rm -rf "$logs"
mkdir -p "$logs"

# The two builds side by side; the Linux numora-calc to compare with is the release
# build's where there is one (test.sh made it already), else of a build of its own.
linux=$root/build
if [ ! -f "$linux/CMakeCache.txt" ]; then
  linux=$root/build-wcmp
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${gcc_optimized_args[@]}" \
    -DNUMORA_TESTS=OFF -DNUMORA_BENCH=OFF "${cache_configure_args[@]}" >/dev/null
fi
cached_build "$linux" -j "$jobs" --target numora-calc
in_group "$logs/build-win64.log" build win64:mingw-x86_64
in_group "$logs/build-win32.log" build win32:mingw-i686
wait_groups

# The checks side by side, each on its own X displays.
in_group "$logs/checks-win64.log" checks win64 99
in_group "$logs/checks-win32.log" checks win32 199
wait_groups
trap - EXIT
echo "windows stage passed (at ${SECONDS} s)"
