#!/usr/bin/env bash
# The Windows stage: cross-builds build-win32 and build-win64 with MinGW-w64, checks the
# 32-bit programs and both release zips, and runs the checks under Wine. This machine's
# kernel runs no 32-bit programs, so the checks run the 64-bit build of the same sources
# under wine64 (in a prefix inside build-win64; the first start takes some seconds).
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

for target in win32:mingw-i686 win64:mingw-x86_64; do
  dir="$root/build-${target%%:*}"
  echo "== build ${dir##*/} (MinGW-w64, ${target#*:}) (at ${SECONDS} s)"
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/${target#*:}.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${gcc_optimized_args[@]}" -DNUMORA_TESTS=ON -DNUMORA_BENCH=OFF \
    "${cache_configure_args[@]}" >/dev/null
  cached_build "$dir" -j "$jobs"
  (cd "$dir" && cpack >/dev/null)
done

echo "== 32-bit programs, imports and release zips (at ${SECONDS} s)"
"$windows/check-outputs.sh" "$root/build-win32" "PE32 executable" "Intel 80386"
"$windows/check-outputs.sh" "$root/build-win64" "PE32+ executable" "x86-64"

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
    -DNUMORA_TESTS=OFF \
    -DNUMORA_BENCH=OFF "${cache_configure_args[@]}" >/dev/null
fi
cached_build "$linux" -j "$jobs" --target numora-calc
"$windows/compare-calc.sh" "$linux/numora-calc" "$root/build-win64/numora-calc.exe"

echo "== numora.exe end to end under Xvfb (at ${SECONDS} s)"
"$windows/gui-test.sh" "$root/build-win64"
echo "== numora.exe as screen readers find it, through MSAA (at ${SECONDS} s)"
"$windows/a11y-test.sh" "$root/build-win64"
echo "== the release zip, unzipped and run as a user would (at ${SECONDS} s)"
"$windows/check-zip.sh" "$root/build-win64"
echo "windows stage passed (at ${SECONDS} s)"
