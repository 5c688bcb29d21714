#!/usr/bin/env bash
# Packs the browser site into vgademo-web-VERSION.tar.gz: only the files a
# web server serves, under vgademo-web-VERSION/: those the site's list
# names (site-files.txt, which web/build.sh writes: index.html, the style,
# the page's modules, the scripts, the module's files, the preview picture,
# the icons and the web app manifest), the list itself too. The
# archive is reproducible: sorted names, root ownership, the time of the
# newest packed file, no time stamp in the gzip header.
# Usage: scripts/package-web.sh SITE_DIR [OUT_DIR]   (OUT_DIR default: .)
set -euo pipefail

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
list=$site/site-files.txt
if [ ! -f "$list" ]; then
  echo "package-web.sh: $list is missing (build the site with web/build.sh)" >&2
  exit 1
fi
served=()
while IFS= read -r file; do
  [ -n "$file" ] || continue
  case $file in
    /* | ../* | */../* | *..) echo "package-web.sh: $list: $file is outside the site" >&2; exit 1 ;;
  esac
  if [ ! -f "$site/$file" ]; then
    echo "package-web.sh: $site/$file is missing (build the site with web/build.sh)" >&2
    exit 1
  fi
  served+=("$file")
done <"$list"
for name in index.html site-files.txt; do
  printf '%s\n' "${served[@]}" | grep -qx "$name" ||
    { echo "package-web.sh: $list does not name $name" >&2; exit 1; }
done

name=vgademo-web-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for file in "${served[@]}"; do
  mkdir -p "$(dirname "$stage/$name/$file")"
  cp "$site/$file" "$stage/$name/$file"
done
find "$stage/$name" -type d -exec chmod 755 {} +
find "$stage/$name" -type f -exec chmod 644 {} +
newest=$(cd "$site" && stat -c %Y "${served[@]}" | sort -n | tail -1)

mkdir -p "$out"
archive=$(cd "$out" && pwd)/$name.tar.gz
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$newest" \
  -cf - "$name" | gzip -9 -n >"$archive.tmp"
mv "$archive.tmp" "$archive"
echo "$archive"
