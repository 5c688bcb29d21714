#!/usr/bin/env bash
# Builds the WebAssembly page with emscripten into the build tree build-web/
# (or the directory given), then gathers what a static host serves into the
# site folder beside it, build-web-site/ (or the second directory given):
# index.html, the style, the page's modules, the worker's script, demo.js,
# demo.wasm and demo.data, and timeline.txt when the build wrote one. Every
# file but index.html carries a hash of its content in its name, so a host
# may let browsers keep them for good; index.html names them and gives
# their sizes for the progress figure (web/site_files.mjs). The site's list
# of files, site-files.txt, is what scripts/package-web.sh packs.
# The shared-link preview (preview.png), the home-screen icons and the web
# app manifest keep plain names: they are made from frames of the native
# program (VGADEMO_NATIVE, else built into OUT-native/) by site_pictures.mjs.
# Serve the site folder and open index.html, e.g.
#   node web/serve.mjs build-web-site 8000   ->   http://127.0.0.1:8000/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web}
site=${2:-${out%/}-site}
# Debian's emscripten runs its JavaScript optimiser with Node.js and needs
# Debian's acorn modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# webm-muxer and mp4-muxer for the page's WebM and MP4 clips, as
# package-lock.json pins them.
for muxer in webm-muxer mp4-muxer; do
  pinned=$(node -p 'require(process.argv[1]).packages["node_modules/" + process.argv[2]].version' \
    "$root/web/package-lock.json" "$muxer")
  installed=$(node -p 'require(process.argv[1]).version' "$root/web/node_modules/$muxer/package.json" 2>/dev/null || true)
  [ "$installed" = "$pinned" ] || { (cd "$root/web" && npm ci --no-audit --no-fund >&2); break; }
done
# giflib for the page's GIF clips, from Debian's source (cached).
giflib=$("$root/scripts/web-deps.sh" --print-prefix)
emcmake cmake -S "$root/web" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_WEB_GIFLIB="$giflib" >/dev/null
cmake --build "$out"

# The page's files, as the build lists them (page-files.txt: the page from
# the source folder, so that the site always holds the page of this
# checkout, and the module from the build tree), and timeline.txt when the
# build wrote one.
list=$(mktemp)
frames=$(mktemp -d)
trap 'rm -rf "$list" "$frames"' EXIT
cp "$out/page-files.txt" "$list"
[ -f "$out/timeline.txt" ] && printf 'timeline.txt\t%s\n' "$out/timeline.txt" >>"$list"

rm -rf "$site.new"
mkdir -p "$site.new"

# The preview shows lens frame 575 (frame 6000), the icons frame 2900 (the
# program's own icon frame).
native=${VGADEMO_NATIVE:-}
if [ -z "$native" ]; then
  cmake -S "$root" -B "$out-native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF >/dev/null
  cmake --build "$out-native" --target vgademo
  native=$out-native/vgademo
fi
"$native" --data "${DEMO_DATA:-$root/data}" --frames "$frames" --only 2900,6000 >/dev/null
node "$root/web/site_pictures.mjs" "$frames/frame-06000.png" "$frames/frame-02900.png" "$site.new"
cp "$root/web/site.webmanifest" "$site.new/site.webmanifest"
node "$root/web/site_files.mjs" "$list" "$site.new"

rm -rf "$site"
mv "$site.new" "$site"
echo "site folder $site: $(find "$site" -type f | wc -l) files, $(du -sb "$site" | cut -f1) bytes"
