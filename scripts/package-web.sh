#!/usr/bin/env bash
# Packs the browser site into vgademo-web-VERSION.tar.gz: only the files a
# web server serves, named one by one, under vgademo-web-VERSION/. The
# archive is reproducible: sorted names, root ownership, the time of the
# newest packed file, no time stamp in the gzip header.
# Usage: scripts/package-web.sh SITE_DIR [OUT_DIR]   (OUT_DIR default: .)
set -euo pipefail

served=(index.html page.css page.js demo.js demo.wasm demo.data)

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
for name in "${served[@]}"; do
  if [ ! -f "$site/$name" ]; then
    echo "package-web.sh: $site/$name is missing (build the site with web/build.sh)" >&2
    exit 1
  fi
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
