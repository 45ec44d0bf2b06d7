#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suites, the same suites
# under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a while, and the
# Windows builds under Wine.
#   test.sh           everything
#   test.sh --quick   the release build's CTest suites alone (while developing)
# FUZZ_SECONDS (default 60) sets how long each fuzzer runs; 0 skips fuzzing.
#
# Each stage says how long it took, and the run ends with a table of the stages' times
# (scripts/stages.sh). The builds compile through ccache (scripts/compiler-cache.sh), whose
# cache outlives the clone: a machine that has built before compiles only what changed.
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

. "$root/scripts/stages.sh"

stage setup "$root/scripts/setup.sh" test
. "$root/scripts/compiler-cache.sh"

release_build() {
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${gcc_optimized_args[@]}" \
    "${cache_configure_args[@]}" >/dev/null
  cached_build "$root/build" -j "$jobs"
}

sanitizers_build() {
  cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DNUMORA_SANITIZE=ON \
    -DNUMORA_BENCH=OFF "${cache_configure_args[@]}" >/dev/null
  cached_build "$root/build-asan" -j "$jobs"
}

sanitizers_tests() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure --no-tests=error -j "$jobs"
}

fuzzers_build() {
  # A crash's report needs the fuzzers' functions and lines, not their variables.
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DNUMORA_FUZZ=ON -DNUMORA_TESTS=OFF -DNUMORA_BENCH=OFF "${cache_configure_args[@]}" >/dev/null
  cached_build "$root/build-fuzz" -j "$jobs"
}

# One fuzzer, its output and then its status kept in files: fuzz_one FUZZER
fuzz_one() {
  local fuzzer=$1 name corpus seeds timeout status=0
  name=$(basename "$fuzzer")
  corpus="$root/build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/${name#fuzz-}"
  [ -d "$seeds" ] || seeds=
  # The engine's step bound ends every input in about a second here: its time-out is
  # one that the bound must meet.
  timeout=10
  [ "$name" = fuzz-engine ] && timeout=3
  "$fuzzer" -max_total_time="$fuzz_seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" $seeds >"$fuzzer.log" 2>&1 || status=$?
  echo "$status" >"$fuzzer.status"
}

# The fuzzers run side by side, at most one to a processor, each for the whole of its
# time; each one's last lines and status follow when all have ended.
fuzzers_run() {
  local fuzzer fuzzers=() running=0 status=0
  for fuzzer in "$root"/build-fuzz/fuzz-*; do
    [[ -x "$fuzzer" && "$fuzzer" != *.* ]] || continue
    fuzzers+=("$fuzzer")
    rm -f "$fuzzer.status"
    if ((running == jobs)); then
      wait -n || true
      running=$((running - 1))
    fi
    echo "-- ${fuzzer##*/}, ${fuzz_seconds}s"
    fuzz_one "$fuzzer" &
    running=$((running + 1))
  done
  wait
  for fuzzer in "${fuzzers[@]}"; do
    echo "-- ${fuzzer##*/}:"
    tail -n 12 "$fuzzer.log"
    if [ "$(cat "$fuzzer.status" 2>/dev/null)" != 0 ]; then
      echo "-- ${fuzzer##*/} FAILED"
      status=1
    fi
  done
  return "$status"
}

stage release-build release_build
# The sanitizer build compiles beside the release suites and the end-to-end stages, which
# mostly wait and leave about a processor idle.
((quick)) || stage_beside asan-build sanitizers_build
# No tests found is a failure: a build without GoogleTest skips them all. One test more
# than processors runs at a time: many of them mostly wait, on a display or a deadline.
stage release-tests ctest --test-dir "$root/build" --output-on-failure --no-tests=error \
  -j "$((jobs + 1))"
if ((quick)); then
  echo "release suites passed (--quick: sanitizers, fuzzers and the Windows stage skipped)"
  exit 0
fi

# End to end on Wayland compositors (sway, KWin, mutter), with the release build.
stage wayland-e2e timeout -k 10 600 "$root/tests/wayland-e2e/run.sh" "$root/build"
stage a11y-e2e timeout -k 10 300 "$root/tests/a11y-e2e/run.sh" "$root/build"
# The same suites under the address and undefined-behaviour sanitizers.
stage_join asan-build
stage asan-tests sanitizers_tests
if [ "$fuzz_seconds" != 0 ]; then
  stage fuzz-build fuzzers_build
  stage fuzz-run fuzzers_run
fi
# MinGW-w64 builds, checked under Wine.
stage windows "$root/scripts/test-windows.sh"
# Debian packages: built, installed, run and purged.
stage debian-packages "$root/scripts/test-package.sh" "$root/build"

echo "all test stages passed"
