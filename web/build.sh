#!/usr/bin/env bash
# Builds the WebAssembly page with emscripten into the build tree build-web/
# (or the directory given), then gathers what a static host serves into the
# site folder beside it, build-web-site/ (or the second directory given):
# index.html, the style, the scripts, demo.wasm and demo.data, and
# timeline.txt when the build wrote one. Every file but index.html carries a
# hash of its content in its name, so a host may let browsers keep them for
# good; index.html names them and gives their sizes for the progress figure.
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
emcmake cmake -S "$root/web" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out"

# The page files come from the source folder, so that the site always holds
# the page of this checkout.
declare -A source=(
  [page.js]=$root/web/page.js [page.css]=$root/web/page.css [worker.js]=$root/web/worker.js
  [demo.js]=$out/demo.js [demo.wasm]=$out/demo.wasm [demo.data]=$out/demo.data
)
[ -f "$out/timeline.txt" ] && source[timeline.txt]=$out/timeline.txt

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
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
"$native" --data "${DEMO_DATA:-$root/data}" --frames "$frames" --only 2900,6000 >/dev/null
node "$root/web/site_pictures.mjs" "$frames/frame-06000.png" "$frames/frame-02900.png" "$site.new"
cp "$root/web/site.webmanifest" "$site.new/site.webmanifest"
declare -A hashed
sizes=
for name in "${!source[@]}"; do
  file=${source[$name]}
  hash=$(sha256sum "$file" | cut -c1-12)
  hashed[$name]=${name%.*}.$hash.${name##*.}
  cp "$file" "$site.new/${hashed[$name]}"
  sizes+="${sizes:+, }\"$name\": $(stat -c %s "$file")"
done

files="{\"demo.js\": \"${hashed[demo.js]}\", \"demo.wasm\": \"${hashed[demo.wasm]}\", \"demo.data\": \"${hashed[demo.data]}\", \"worker.js\": \"${hashed[worker.js]}\""
[ -n "${hashed[timeline.txt]:-}" ] && files+=", \"timeline.txt\": \"${hashed[timeline.txt]}\""
files+=", \"sizes\": {$sizes}}"
# index.html: the hashed names of the style and the script, and the files
# list in place of the two lines of its source.
awk -v files="$files" -v css="${hashed[page.css]}" -v js="${hashed[page.js]}" '
  /^\{"demo.js": / { print files; skip = 1; next }
  skip && /"sizes": \{\}\}$/ { skip = 0; next }
  skip { next }
  { gsub(/href="page.css"/, "href=\"" css "\""); gsub(/src="page.js"/, "src=\"" js "\""); print }
' "$root/web/index.html" > "$site.new/index.html"
grep -q "\"${hashed[demo.wasm]}\"" "$site.new/index.html" && grep -q "src=\"${hashed[page.js]}\"" "$site.new/index.html" ||
  { echo "vgademo: web/index.html: the files list or the script line was not found" >&2; exit 1; }

rm -rf "$site"
mv "$site.new" "$site"
echo "site folder $site: $(find "$site" -type f | wc -l) files, $(du -sb "$site" | cut -f1) bytes"
