#!/usr/bin/env bash
# Builds the demo (installing what is missing) and plays it; arguments go to
# the demo, e.g. scripts/play.sh --fullscreen
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
exec build/vgademo "$@"
