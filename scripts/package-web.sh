#!/usr/bin/env bash
# Packs the browser site into vgademo-web-VERSION.tar.gz: only the files a
# web server serves, under vgademo-web-VERSION/: index.html, the style and
# the scripts, the module's files (each with or without the content hash
# web/build.sh puts in its name), and the preview picture, the icons and the
# web app manifest when the site has them. The
# archive is reproducible: sorted names, root ownership, the time of the
# newest packed file, no time stamp in the gzip header.
# Usage: scripts/package-web.sh SITE_DIR [OUT_DIR]   (OUT_DIR default: .)
set -euo pipefail

# Each must be there; the optional ones are packed when they are.
required=(index.html page.css page.js demo.js demo.wasm demo.data worker.js)
optional=(timeline.txt preview.png icon-192.png icon-512.png site.webmanifest)

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/package-web.sh SITE_DIR [OUT_DIR]" >&2
  exit 2
fi
site=$1
out=${2:-.}
root=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/^project(vgademo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "package-web.sh: no version in $root/CMakeLists.txt" >&2
  exit 1
fi
# The file of the site for NAME: NAME itself or NAME with a hash in it.
site_file() {
  local base=${1%.*} ext=${1##*.}
  [ -f "$site/$1" ] && { echo "$1"; return; }
  (cd "$site" && find . -maxdepth 1 -type f -regextype posix-extended \
     -regex "\./$base\.[0-9a-f]{12}\.$ext" -printf '%f\n' | head -1)
}
served=()
for name in "${required[@]}"; do
  file=$(site_file "$name")
  if [ -z "$file" ]; then
    echo "package-web.sh: $site/$name is missing (build the site with web/build.sh)" >&2
    exit 1
  fi
  served+=("$file")
done
for name in "${optional[@]}"; do
  file=$(site_file "$name")
  [ -n "$file" ] && served+=("$file")
done

name=vgademo-web-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for file in "${served[@]}"; do
  cp "$site/$file" "$stage/$name/$file"
done
chmod 755 "$stage/$name"
chmod 644 "$stage/$name"/*
newest=$(cd "$site" && stat -c %Y "${served[@]}" | sort -n | tail -1)

mkdir -p "$out"
archive=$(cd "$out" && pwd)/$name.tar.gz
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$newest" \
  -cf - "$name" | gzip -9 -n >"$archive.tmp"
mv "$archive.tmp" "$archive"
echo "$archive"
