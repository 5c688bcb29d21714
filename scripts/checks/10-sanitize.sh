#!/usr/bin/env bash
# Sanitizer run: builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (float-cast-overflow included, every report
# fatal) into build-asan, runs every test there, then plays the whole demo
# headless with --checksums. Fails on any test failure or sanitizer report.
# Usage: scripts/checks/10-sanitize.sh   (BUILD_DIR overrides build-asan, DEMO_DATA data/)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD_DIR:-build-asan}
jobs=$(nproc)

# Leaks count as failures; a report ends the process at once. Sanitizer
# reports go to stderr with a nonzero exit status either way.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

cmake -S . -B "$build" -G Ninja -DDEMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
timeout 600 "$build/vgademo" --data "${DEMO_DATA:-data}" --checksums "$out/checksums.txt" \
  >"$out/stdout" 2>"$out/stderr" || status=$?
if [ "$status" -ne 0 ] || grep -q -E 'Sanitizer|runtime error' "$out/stderr"; then
  echo "sanitized headless demo failed (exit status $status):" >&2
  cat "$out/stderr" >&2
  exit 1
fi
echo "sanitized headless demo clean: $(wc -l <"$out/checksums.txt") frames"
