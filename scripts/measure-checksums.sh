#!/usr/bin/env bash
# Measures what --checksums costs: the whole demo headless, plain and with
# --checksums, each run RUNS times one after another; prints the fastest wall
# time and the user + system CPU time of each, and their ratio. The fastest
# run is the one least disturbed by other work on the machine.
# Usage: scripts/measure-checksums.sh [VGADEMO] [RUNS]   (default build/vgademo, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/vgademo}
runs=${2:-7}
[ -x "$binary" ] || { echo "measure-checksums.sh: no program at $binary (build it first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "WALL CPU" (seconds) of the fastest of $runs runs of the command.
fastest() {
  local best_wall="" best_cpu=""
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    /usr/bin/env time -f "%U %S" -o "$work/time" "$@" >/dev/null
    end=$(date +%s%N)
    wall=$(echo "scale=3; ($end - $start) / 1000000000" | bc)
    read -r user sys <"$work/time"
    cpu=$(echo "$user + $sys" | bc)
    if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc)" = 1 ]; then
      best_wall=$wall best_cpu=$cpu
    fi
  done
  echo "$best_wall $best_cpu"
}

read -r plain_wall plain_cpu < <(fastest "$binary" --headless --data data)
read -r sums_wall sums_cpu < <(fastest "$binary" --data data --checksums "$work/out.crc")
lines=$(wc -l <"$work/out.crc")
printf 'headless:              %s s wall, %s s CPU\n' "$plain_wall" "$plain_cpu"
printf 'headless --checksums:  %s s wall, %s s CPU (%s lines)\n' "$sums_wall" "$sums_cpu" "$lines"
printf 'ratio (wall):          %.2f\n' "$(echo "$sums_wall / $plain_wall" | bc -l)"
