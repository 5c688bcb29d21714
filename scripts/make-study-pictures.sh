#!/usr/bin/env bash
# Makes the pictures of docs/STUDY.md in images/study-*.png from the program
# itself: the window's study view in each of its modes, on a virtual X
# server (Xvfb), paused at a frame with the pointer over the picture, and
# --diff's picture from a headless run.
# Usage: scripts/make-study-pictures.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "make-study-pictures.sh: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
cmake --build "$build" --target vgademo >/dev/null
work=$(mktemp -d)
xserver=""
cleanup() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display number no other server holds.
number=${VGADEMO_DISPLAY_FROM:-400}
while :; do
  while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
  mkfifo "$work/ready"
  Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/ready" >/dev/null 2>&1 &
  xserver=$!
  ready=""
  read -r ready <"$work/ready" || true
  rm -f "$work/ready"
  [ "$ready" = "$number" ] && break
  number=$((number + 1))
done
export DISPLAY=":$number" XDG_STATE_HOME="$work/state"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# shot NAME FRAME PRESSES X Y: the window paused at FRAME (the frames just
# before it played, so that the view has the frame before), I pressed
# PRESSES times, the pointer at (X, Y) of the window.
shot() {
  local name=$1 frame=$2 presses=$3 x=$4 y=$5
  "$build/vgademo" --data data --scale 2 --no-remember --start-at $((frame - 10)) \
    --pause-at "$frame" 2>"$work/err" &
  local pid=$! id=""
  for _ in $(seq 300); do
    id=$(xdotool search --name "paused" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "make-study-pictures.sh: no paused window for $name" >&2; cat "$work/err" >&2; kill "$pid"; exit 1; }
  for _ in $(seq "$presses"); do xdotool key --window "$id" I; done
  xdotool mousemove --window "$id" "$x" "$y"
  sleep 2.5  # the messages and the progress bar of the key and the move go
  xdotool mousemove --window "$id" "$x" "$y"
  sleep 0.3
  xwd -id "$id" -silent >"$work/shot.xwd"
  convert "xwd:$work/shot.xwd" "images/study-$name.png"
  kill -TERM "$pid"
  wait "$pid" || true
  echo "images/study-$name.png"
}

mkdir -p images
shot state 1250 1 300 330
shot cloud 4950 1 320 240
shot vram 6000 2 420 300
shot changes 6000 3 420 300
"$build/vgademo" --data data --diff 1249 1250 images/study-diff.png
echo "images/study-diff.png"
