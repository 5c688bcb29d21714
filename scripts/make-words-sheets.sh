#!/usr/bin/env bash
# Makes the contact sheets of words in the swarm (docs/DATA.md): one word of
# 6, 10, 14 and 19 letters, and two lines and three, each as the swarm holds
# it (frame 1450, each VGA pixel 2 x 2). What they show decides how much
# text vgademo-make takes (datamaker/flat_shapes.h, WORDS_LEGIBLE).
# Usage: scripts/make-words-sheets.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target words_sheet
"$build/tools/words_sheet" images/words-one-line.png THANKS MARVELLOUS CONGRATULATION ELECTROCARDIOGRAPHS
"$build/tools/words_sheet" images/words-lines.png $'HAPPY NEW\nYEAR 2027' $'HAPPY\nNEW\nYEAR'
echo "wrote images/words-one-line.png and images/words-lines.png"
