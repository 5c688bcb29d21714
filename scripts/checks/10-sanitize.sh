#!/usr/bin/env bash
# Sanitizer run: builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (float-cast-overflow included, every report
# fatal) into build-asan and runs there the `unit` and `process` tests: the
# logic in-process, the program and the tools on their inputs, and the
# golden test, which plays the whole demo headless with --checksums (a
# sanitizer report ends a run with a nonzero status, which fails its test).
# The `window` and `video` tests run in the main build only: they mostly
# wait on real time, X and FFmpeg. Fails on any test failure or sanitizer
# report.
# Usage: scripts/checks/10-sanitize.sh   (BUILD_DIR overrides build-asan;
#   SANITIZE_TESTS=all runs every test of the build instead)
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/lib/build-options.sh
build=${BUILD_DIR:-build-asan}

# Leaks count as failures; a report ends the process at once. Sanitizer
# reports go to stderr with a nonzero exit status either way.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

cmake -S . -B "$build" -G Ninja -DDEMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${cmake_ci_options[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target demo_tests
if [ "${SANITIZE_TESTS:-}" = all ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
else
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 \
    -LE '^(window|video)$' --no-tests=error
fi
