#!/usr/bin/env bash
# Rewrites tests/golden/checksums.txt, the checksums of every frame of the
# whole demo played headless with the committed data files. Run it when a
# change of the picture is intended, look at the changed frames (e.g.
# build/vgademo --frames out --only N) and commit the file with that change.
# Usage: scripts/regenerate-golden.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vgademo
mkdir -p tests/golden
"$build/vgademo" --data data --checksums tests/golden/checksums.txt >/dev/null
echo "tests/golden/checksums.txt: $(wc -l <tests/golden/checksums.txt) frames"
