#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, the
# README's run command on a fresh build directory, then the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and each fuzzer for a bounded time.
#   ARVOLIN_TEST_QUICK=1  only the normal build and the run command
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"

run_ctest() {
  # Tests always get the JACK dummy device, so they behave alike everywhere;
  # those that start servers of their own share the server slots still free.
  ARVOLIN_FORCE_JACK=1 "$root/scripts/headless.sh" "$root/scripts/ctest-jack.sh" \
    --test-dir "$1" --output-on-failure --no-tests=error --timeout 600 -j"$jobs" "${@:2}"
}

echo "== build"
# The run command may have configured build/ without tests and benchmarks.
"$root/scripts/build.sh" "$root/build" -DARVOLIN_BUILD_TESTS=ON -DARVOLIN_BUILD_BENCH=ON
echo "== tests"
run_ctest "$root/build"
echo "== the run command on a fresh build"
"$root/scripts/check-run.sh"

if [ "${ARVOLIN_TEST_QUICK:-0}" = 1 ]; then
  exit 0
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_odr_violation=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build-asan" "-DARVOLIN_SANITIZE=address;undefined" -DARVOLIN_BUILD_BENCH=OFF
# Not the self-play: it answers in real time through the whole window, where
# the sanitizers' slower main thread would make its taps late; the keyboard
# walks run the same code under them.
run_ctest "$root/build-asan" -LE selfplay
unset ASAN_OPTIONS LSAN_OPTIONS

echo "== threaded tests under ThreadSanitizer"
"$root/scripts/build.sh" "$root/build-tsan" -DARVOLIN_SANITIZE=thread -DARVOLIN_BUILD_BENCH=OFF -- tsan_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
run_ctest "$root/build-tsan" -L tsan
unset TSAN_OPTIONS

echo "== fuzzers"
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DARVOLIN_BUILD_FUZZ=ON \
  -DARVOLIN_BUILD_TESTS=OFF -DARVOLIN_BUILD_BENCH=OFF -- fuzzers
for fuzzer in "$root"/build-fuzz/fuzz/*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="$root/build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds="$root/tests/fixtures/fuzz/$name"
  echo "-- $name"
  # A fixed seed and run count make the run reproducible; the time cap bounds
  # it on a slow machine. ARVOLIN_FUZZ_RUNS=-1 fuzzes for the whole cap.
  ASAN_OPTIONS="detect_leaks=1" "$fuzzer" -seed=1 -runs="${ARVOLIN_FUZZ_RUNS:-300000}" \
    -max_total_time="${ARVOLIN_FUZZ_SECONDS:-60}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>&1 | tail -n 12
done
echo "== all tests passed"
