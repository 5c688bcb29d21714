#!/usr/bin/env bash
# Fuzzing: builds every libFuzzer target (clang, ASan + UBSan, every report
# fatal) into build-fuzz and runs each one for a bounded time, all at once,
# over a temporary copy of its committed seed corpus (the repository is not
# modified), with its dictionary (fuzz/dict/) and no length control (inputs
# may grow to -max_len at once). Fails on any crash, leak, timeout,
# out-of-memory, failed check or sanitizer report; the input that caused it
# is kept in build-fuzz/artifacts/. Each fuzzer runs with its own scratch
# directory as TMPDIR, removed at the end. Prints per fuzzer: runs, edges
# covered (cov), features (ft), corpus size and the run that last found new
# coverage.
# Usage: scripts/checks/30-fuzz.sh [--long] [fuzzer ...]   (default: every fuzzer)
#   --long      10 minutes a fuzzer (the short default suits CI)
#   FUZZ_TIME   seconds per fuzzer (default 45, with --long 600)
#   BUILD_DIR   build directory (default build-fuzz)
# The fuzzers are declared with demo_add_fuzzer() in fuzz/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."

long=0
if [ "${1:-}" = --long ]; then
  long=1
  shift
fi
build=${BUILD_DIR:-build-fuzz}
if [ "$long" = 1 ]; then seconds=${FUZZ_TIME:-600}; else seconds=${FUZZ_TIME:-45}; fi
. scripts/lib/processors.sh
jobs=$(processor_count)
[ "$jobs" -le 8 ] || jobs=8  # a shared machine: the build takes at most 8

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
  mkdir -p "$work/$name/corpus" "$work/$name/tmp"
  cp -R "$corpus/." "$work/$name/corpus/"
  find "$corpus" -type f | wc -l >"$work/$name/seeds"
  # shellcheck disable=SC2086  # flags are a list of separate libFuzzer options
  ( status=0
    TMPDIR="$work/$name/tmp" "$binary" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=1024 -len_control=0 -print_final_stats=1 \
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
    find "$artifacts" -name "$name-*" -ls >&2 || true
    failed=1
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    # The last status line ("#N DONE cov: C ft: F corp: K/SIZE ...") and the
    # last one that found something new.
    done_line=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
    corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$done_line")
    last_new=$(grep -E '^#[0-9]+[[:space:]]+NEW ' "$log" | tail -n 1 | sed 's/^#\([0-9]*\).*/\1/')
    seeds=$(cat "$work/$name/seeds")
    echo "$name clean: ${runs:-?} runs in ${seconds}s, cov ${cov:-?}, ft ${ft:-?}," \
      "corpus $seeds seeds -> ${corp:-?} inputs/bytes, last new coverage at run ${last_new:-none}," \
      "peak ${rss:-?} MB"
  fi
done
exit "$failed"
