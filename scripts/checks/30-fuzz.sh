#!/usr/bin/env bash
# Fuzzing: builds every libFuzzer target (clang, ASan + UBSan, every report
# fatal) into build-fuzz and runs each one for a bounded time, all at once,
# over a temporary copy of its committed seed corpus (the repository is not
# modified). Fails on any crash, leak, timeout, out-of-memory, failed check or
# sanitizer report; the input that caused it is kept in build-fuzz/artifacts/.
# Usage: scripts/checks/30-fuzz.sh [fuzzer ...]   (default: every fuzzer)
#   FUZZ_TIME   seconds per fuzzer (default 45)
#   BUILD_DIR   build directory (default build-fuzz)
# The fuzzers are declared with demo_add_fuzzer() in fuzz/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_TIME:-45}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target demo_fuzzers

list="$build/fuzz/fuzzers.txt"
[ -s "$list" ] || { echo "30-fuzz.sh: no fuzzers in $list" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

names=()
while IFS=$'\t' read -r name binary corpus flags; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then
    continue
  fi
  names+=("$name")
  mkdir -p "$work/$name/corpus"
  cp -R "$corpus/." "$work/$name/corpus/"
  # shellcheck disable=SC2086  # flags are a list of separate libFuzzer options
  ( status=0
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" $flags "$work/$name/corpus" \
      >"$work/$name/log" 2>&1 || status=$?
    echo "$status" >"$work/$name/status" ) &
done <"$list"
[ ${#names[@]} -gt 0 ] || { echo "30-fuzz.sh: no fuzzer named $*" >&2; exit 2; }
wait

failed=0
for name in "${names[@]}"; do
  status=$(cat "$work/$name/status" 2>/dev/null || echo "unknown")
  log="$work/$name/log"
  if [ "$status" != 0 ] ||
     grep -q -E 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "$name FAILED (exit status $status):" >&2
    tail -n 60 "$log" >&2
    echo "inputs kept:" >&2
    ls -l "$artifacts" | grep -F "$name-" >&2 || true
    failed=1
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    seeds=$(find "$work/$name/corpus" -type f | wc -l)
    echo "$name clean: ${runs:-?} runs in ${seconds}s, corpus grew to $seeds inputs"
  fi
done
exit "$failed"
