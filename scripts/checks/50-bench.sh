#!/usr/bin/env bash
# Keeps the benchmarks building and running: a Release build into
# build-bench and one short pass of every benchmark (the figures of such a
# short pass are rough; see docs/TESTING.md for a full run).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/build-options.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_BENCH=ON \
  -DDEMO_TESTS=OFF "${cmake_ci_options[@]}" >/dev/null
cmake --build build-bench -j "$jobs" --target demo_bench
build-bench/demo_bench --benchmark_min_time=0.05 >build-bench/short-run.txt
tail -n 4 build-bench/short-run.txt
