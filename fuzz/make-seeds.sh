#!/usr/bin/env bash
# Writes the fuzzers' real seed files into fuzz/corpus/ (committed; run again
# only to change them). Pictures come from ImageMagick's convert, a program
# that writes these formats for real users, made from one of the README's
# frames (images/lens.png) so that they hold real picture content; the data
# file seeds are the shipped files and every size the scenes read in parts.
# The hand-made seeds already in corpus/ stay.
# Usage: fuzz/make-seeds.sh   (needs convert, and jpegtran for two JPEGs;
# tools/ built in build/ for the converter's output)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v convert >/dev/null || { echo "make-seeds.sh: needs ImageMagick's convert" >&2; exit 1; }

source=images/lens.png
corpus=fuzz/corpus
mkdir -p "$corpus/pcx" "$corpus/picture" "$corpus/lens_picture" "$corpus/swarm_shape" \
  "$corpus/cloud_shape"
im() { convert "$source" -strip "$@"; }

# PCX (pcx_load reads 8-bit, one plane; the others are files it must refuse
# or read as garbage without harm).
im -resize 33x9! -colors 200 -type Palette "$corpus/pcx/im-palette-33x9.pcx"
im -resize 64x40! -colorspace Gray -type Grayscale "$corpus/pcx/im-gray-64x40.pcx"
im -resize 320x200! -colors 256 -type Palette "$corpus/pcx/im-palette-320x200.pcx"
im -resize 1x1! -type Palette "$corpus/pcx/im-palette-1x1.pcx"
im -resize 17x5! -type TrueColor "$corpus/pcx/im-truecolor-17x5.pcx"
im -resize 19x7! -monochrome "$corpus/pcx/im-bilevel-19x7.pcx"

# PNG: each colour type and depth, interlaced, transparency.
p="$corpus/picture"
im -resize 48x30! "$p/im-rgb-48x30.png"
im -resize 48x30! -alpha set -channel A -evaluate set 50% +channel "$p/im-rgba-48x30.png"
im -resize 40x25! -colorspace Gray -depth 8 "$p/im-gray8-40x25.png"
im -resize 40x25! -depth 16 "PNG48:$p/im-rgb16-40x25.png"
im -resize 40x25! -alpha set -depth 16 "PNG64:$p/im-rgba16-40x25.png"
im -resize 40x25! -colors 16 "PNG8:$p/im-palette-40x25.png"
im -resize 40x25! -colors 16 -transparent "$(im -resize 40x25! -colors 16 -format '%[pixel:p{0,0}]' info:)" \
  "PNG8:$p/im-palette-trns-40x25.png"
im -resize 33x21! -interlace PNG "$p/im-interlaced-33x21.png"
im -resize 1x1! "$p/im-rgb-1x1.png"
im -resize 16x10! -monochrome "$p/im-bilevel-16x10.png"
# JPEG: baseline 4:2:0 and 4:4:4, greyscale, progressive, odd sizes, CMYK
# (ImageMagick writes Adobe YCCK), restart markers, arithmetic coding.
im -resize 64x40! -quality 85 -sampling-factor 2x2 "$p/im-420-64x40.jpg"
im -resize 61x37! -quality 92 -sampling-factor 1x1 "$p/im-444-61x37.jpg"
im -resize 64x40! -colorspace Gray "$p/im-gray-64x40.jpg"
im -resize 64x40! -interlace JPEG "$p/im-progressive-64x40.jpg"
im -resize 48x30! -colorspace CMYK "$p/im-ycck-48x30.jpg"
im -resize 48x30! -colorspace CMYK -interlace JPEG "$p/im-ycck-progressive-48x30.jpg"
im -resize 1x1! "$p/im-1x1.jpg"
# Restart markers and arithmetic coding from libjpeg-turbo's jpegtran
# (Debian's libjpeg-turbo-progs), which ImageMagick does not write.
if command -v jpegtran >/dev/null; then
  jpegtran -restart 1 -outfile "$p/jt-restarts-64x40.jpg" "$p/im-420-64x40.jpg"
  jpegtran -arithmetic -outfile "$p/jt-arithmetic-64x40.jpg" "$p/im-420-64x40.jpg"
  jpegtran -arithmetic -progressive -outfile "$p/jt-arithmetic-progressive-64x40.jpg" \
    "$p/im-ycck-48x30.jpg"
fi

# The lens picture: the shipped one, ImageMagick's 8-bit BMP, the
# converter's output, and the lengths at which the loader's parts begin.
l="$corpus/lens_picture"
im -resize 320x200! -colors 256 -type Palette "BMP3:$l/im-bmp3-320x200.bmp"
if [ -x build/tools/vgademo-picture ]; then
  build/tools/vgademo-picture "$source" "$l/converter-output.bmp"
fi
head -c 54 data/qurak.bmp >"$l/header-only.bmp"
head -c 1078 data/qurak.bmp >"$l/header-and-colours.bmp"

# Shape files: the shipped ones and every whole number of records.
for n in 1 2; do head -c $((768 * n)) data/plavik.dat >"$corpus/swarm_shape/shipped-$n-shapes.dat"; done
cp data/plavik.dat "$corpus/swarm_shape/shipped-plavik.dat"
cp data/kelvine.dat "$corpus/cloud_shape/shipped-kelvine.dat"
cat data/kelvine.dat data/kelvine.dat >"$corpus/cloud_shape/shipped-shape-twice.dat"
echo "make-seeds.sh: seeds written under $corpus"
