#!/usr/bin/env bash
# Makes the README pictures in images/: one frame of each scene at twice the
# size (nearest neighbour, so the pixels stay sharp) and a strip of eight
# frames per scene showing how it develops. Frames come from a headless run
# with --frames; ImageMagick's montage lays them out.
# Usage: scripts/make-readme-pictures.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v montage >/dev/null || { echo "make-readme-pictures.sh: needs ImageMagick's montage" >&2; exit 1; }

# Whole-run frame numbers (`vgademo --timeline` lists where each scene is).
swarm_frame=1300
cloud_frame=5000
lens_frame=6500
swarm_strip=(200 1000 1300 1700 2050 2900 3300 3800)
cloud_strip=(4450 4700 4900 5000 5050 5200 5300 5400)
lens_strip=(5500 5800 6000 6300 6500 6700 6900 7100)

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vgademo
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
all=("$swarm_frame" "$cloud_frame" "$lens_frame" "${swarm_strip[@]}" "${cloud_strip[@]}" "${lens_strip[@]}")
only=$(IFS=,; echo "${all[*]}")
"$build/vgademo" --data data --frames "$frames" --only "$only" >/dev/null

# "cloud frame 601": the scene and its own frame number, as the program lists them.
timeline=$("$build/vgademo" --timeline)
scene_label() {
  awk -v n="$1" '$1 != "total" && n >= $2 && n < $2 + $3 { print $1 " frame " (n - $2 + $4) }' \
    <<<"$timeline"
}
png() { printf '%s/frame-%05d.png' "$frames" "$1"; }

mkdir -p images
for scene in swarm cloud lens; do
  var="${scene}_frame"
  montage "$(png "${!var}")" -filter point -geometry 640x400+0+0 "images/$scene.png"
  strip="${scene}_strip[@]"
  args=()
  for n in "${!strip}"; do
    args+=(-label "$(scene_label "$n")" "$(png "$n")")
  done
  montage "${args[@]}" -tile 4x2 -geometry 320x200+3+3 -background '#202020' -fill '#d0d0d0' \
    -pointsize 13 "images/$scene-strip.png"
done
ls -l images

# "Make it yours": the demo on a data folder that vgademo-make writes from
# the example inputs in examples/make-it-yours/ (words, a tree silhouette, a
# torus model, a picture): one frame each of the words, the model and the
# picture.
cmake --build "$build" --target vgademo_make
yours=$(mktemp -d)
trap 'rm -rf "$frames" "$yours"' EXIT
examples=examples/make-it-yours
"$build/tools/vgademo-make" --words 'Your words here' --shape "2=$examples/tree.png" \
  --model "$examples/torus.obj" --picture "$examples/picture.jpg" "$yours/data"
"$build/vgademo" --data "$yours/data" --frames "$yours" --only 1450,5000,6025 >/dev/null
montage "$yours/frame-01450.png" -filter point -geometry 640x400+0+0 images/yours-words.png
montage "$yours/frame-05000.png" -filter point -geometry 640x400+0+0 images/yours-model.png
montage "$yours/frame-06025.png" -filter point -geometry 640x400+0+0 images/yours-picture.png
ls -l images/yours-*.png
