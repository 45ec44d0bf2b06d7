#!/usr/bin/env bash
# The Windows stage: cross-builds build-win64 and build-win32 with MinGW-w64 (the 32-bit one
# beside the checks under Wine), checks the programs and both release zips, and runs the
# checks under Wine. This machine's kernel runs no 32-bit programs, so the checks run the
# 64-bit build of the same sources under wine64 (in a prefix inside build-win64; the first
# start takes some seconds), and the 32-bit build makes the programs and their zip alone:
# its test programs could never run here.
#   engine and formatter tests (GoogleTest, Windows programs)   ctest in build-win64
#   numora-calc.exe against the Linux numora-calc                tests/windows/compare-calc.sh
#   numora.exe end to end on an X server (Xvfb)                  tests/windows/gui-test.sh
#   numora.exe as screen readers find it (MSAA, win events)      tests/windows/a11y-test.sh
# The builds compile through ccache (scripts/compiler-cache.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
windows="$root/tests/windows"
. "$root/scripts/compiler-cache.sh"

build() { # win32:mingw-i686 or win64:mingw-x86_64, and whether to build the tests: ON or OFF
  local dir="$root/build-${1%%:*}"
  echo "== build ${dir##*/} (MinGW-w64, ${1#*:}) (at ${SECONDS} s)"
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/${1#*:}.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${gcc_optimized_args[@]}" -DNUMORA_TESTS="$2" \
    -DNUMORA_BENCH=OFF "${cache_configure_args[@]}" >/dev/null
  cached_build "$dir" -j "$jobs"
  (cd "$dir" && cpack >/dev/null)
}

build win64:mingw-x86_64 ON
echo "== 64-bit programs, imports and release zip (at ${SECONDS} s)"
"$windows/check-outputs.sh" "$root/build-win64" "PE32+ executable" "x86-64"

# The 32-bit build compiles in the background, at the lowest priority, while the checks
# under Wine run: they mostly wait (on Wine, on the X server) and leave a processor idle.
# Its output follows once they have passed.
# It is a process group of its own, which ends as a whole if the stage fails first.
win32_log="$root/build-win64/win32-build.log"
set -m
(
  set +m # its own commands stay in its group
  renice -n 19 -p "$BASHPID" >/dev/null
  build win32:mingw-i686 OFF
) >"$win32_log" 2>&1 &
win32_build=$!
set +m
trap 'kill -- "-$win32_build" 2>/dev/null || true' EXIT

echo "== Wine prefix (at ${SECONDS} s)"
export WINEPREFIX="$root/build-win64/wineprefix" WINEDEBUG=-all
"$windows/wine-run.sh" wineboot -i >/dev/null 2>&1 || true
# One Wine server for the whole stage: one that ends a moment after its last program can
# meet the next program on its way out ("recvmsg: Connection reset by peer"). Wine's own
# services are started here by wineboot, away from the tests' output pipes, which they
# would otherwise hold open.
wineserver -p 2>/dev/null || true

echo "== engine and formatter tests under Wine (at ${SECONDS} s)"
# calc_test.sh runs its program directly; it runs below through Wine instead.
# A test whose Wine process lost its server is run once more; a failure of the test itself
# fails both times.
ctest --test-dir "$root/build-win64" --output-on-failure --no-tests=error -j "$jobs" -E '^numora_calc$' \
  --repeat until-pass:2
echo "== numora-calc.exe's own checks (at ${SECONDS} s)"
calc="$root/build-win64/numora-calc-wine"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$windows/wine-run.sh" "$root/build-win64/numora-calc.exe" \
  >"$calc"
chmod +x "$calc"
bash "$root/tests/calc/calc_test.sh" "$calc"

echo "== numora-calc.exe agrees with numora-calc (at ${SECONDS} s)"
# The Linux numora-calc of the release build where there is one (test.sh made it already),
# else of a build of its own.
linux=$root/build
if [ ! -f "$linux/CMakeCache.txt" ]; then
  linux=$root/build-wcmp
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${gcc_optimized_args[@]}" \
    -DNUMORA_TESTS=OFF -DNUMORA_BENCH=OFF "${cache_configure_args[@]}" >/dev/null
fi
cached_build "$linux" -j "$jobs" --target numora-calc
"$windows/compare-calc.sh" "$linux/numora-calc" "$root/build-win64/numora-calc.exe"

echo "== numora.exe end to end under Xvfb (at ${SECONDS} s)"
"$windows/gui-test.sh" "$root/build-win64"
echo "== numora.exe as screen readers find it, through MSAA (at ${SECONDS} s)"
"$windows/a11y-test.sh" "$root/build-win64"
echo "== the release zip, unzipped and run as a user would (at ${SECONDS} s)"
"$windows/check-zip.sh" "$root/build-win64"

echo "== the 32-bit build, begun beside the checks above (at ${SECONDS} s)"
status=0
wait "$win32_build" || status=$?
trap - EXIT
cat "$win32_log"
if ((status != 0)); then
  echo "FAIL the 32-bit build (status $status)"
  exit "$status"
fi
echo "== 32-bit programs, imports and release zip (at ${SECONDS} s)"
"$windows/check-outputs.sh" "$root/build-win32" "PE32 executable" "Intel 80386"
echo "windows stage passed (at ${SECONDS} s)"
