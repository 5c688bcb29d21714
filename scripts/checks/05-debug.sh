#!/usr/bin/env bash
# Debug build of the unit tests: -DCMAKE_BUILD_TYPE=Debug (assertions on,
# no NDEBUG) into build-debug, then every test labelled `unit` there. The
# other builds all define NDEBUG, so the tests of assertions (death tests)
# run only here; the check fails when one of them (named ...InDebugBuilds)
# is skipped.
# Usage: scripts/checks/05-debug.sh   (BUILD_DIR overrides build-debug)
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/lib/build-options.sh
build=${BUILD_DIR:-build-debug}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${cmake_ci_options[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target demo_tests
log="$build/unit-tests.log"
status=0
ctest --test-dir "$build" -L '^unit$' --output-on-failure -j "$jobs" >"$log" 2>&1 || status=$?
tail -n 3 "$log"
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  exit "$status"
fi
# Death tests skip themselves when assertions are compiled out.
if grep -q -E 'InDebugBuilds .*Skipped' "$log"; then
  echo "05-debug.sh: assertion tests were skipped in the Debug build ($log):" >&2
  grep -E 'InDebugBuilds .*Skipped' "$log" >&2
  exit 1
fi
echo "Debug unit tests passed, assertion tests included"
