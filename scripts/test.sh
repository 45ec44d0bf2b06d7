#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suites, the same suites
# under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a while, and the
# Windows builds under Wine.
#   test.sh           everything
#   test.sh --quick   the release build's CTest suites alone (while developing)
# FUZZ_SECONDS (default 60) sets how long each fuzzer runs; 0 skips fuzzing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: test.sh [--quick]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" test

echo "== build and test (release)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
# No tests found is a failure: a build without GoogleTest skips them all.
ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j "$jobs"
if ((quick)); then
  echo "release suites passed (--quick: sanitizers, fuzzers and the Windows stage skipped)"
  exit 0
fi

echo "== end to end on Wayland compositors (sway, KWin, mutter), release build"
timeout -k 10 600 "$root/tests/wayland-e2e/run.sh" "$root/build"

timeout -k 10 300 "$root/tests/a11y-e2e/run.sh" "$root/build"
echo "== build and test (address and undefined-behaviour sanitizers)"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DNUMORA_SANITIZE=ON \
  -DNUMORA_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure --no-tests=error -j "$jobs"

if [ "$fuzz_seconds" != 0 ]; then
  echo "== fuzzers, ${fuzz_seconds}s each"
  CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNUMORA_FUZZ=ON -DNUMORA_TESTS=OFF -DNUMORA_BENCH=OFF >/dev/null
  cmake --build "$root/build-fuzz" -j "$jobs"
  for fuzzer in "$root"/build-fuzz/fuzz-*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus="$root/build-fuzz/corpus-$name"
    mkdir -p "$corpus"
    seeds="$root/fuzz/seeds/${name#fuzz-}"
    [ -d "$seeds" ] || seeds=
    echo "-- $name"
    # The engine's step bound ends every input in about a second here: its time-out is
    # one that the bound must meet.
    timeout=10
    [ "$name" = fuzz-engine ] && timeout=3
    "$fuzzer" -max_total_time="$fuzz_seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" $seeds 2>&1 | tail -n 12
  done
fi
echo "== Windows: MinGW-w64 builds, checked under Wine"
"$root/scripts/test-windows.sh"

echo "== Debian packages: built, installed, run and purged"
"$root/scripts/test-package.sh" "$root/build"

echo "all test stages passed"
