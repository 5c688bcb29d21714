#!/usr/bin/env bash
# Builds the page's one C library, giflib (the GIF writer of the page's
# clips is the native build's displays/recording/gif_writer.cpp), to
# WebAssembly with emscripten, from the Debian source package of the version
# Debian ships (libgif-dev's), with Debian's own patches, as
# scripts/windows-deps.sh builds the Windows build's libraries. apt fetches
# the source through the machine's own apt sources, checking every file
# against the signed index; dpkg-source checks them again against the .dsc
# before unpacking. The result goes into a cache folder keyed by the version,
# the compiler and this script, so a second run does nothing:
#   ${VGADEMO_WEB_CACHE:-/var/cache/vgademo-web}/<key>/{include,lib}
# Usage: scripts/web-deps.sh [--print-prefix]
#   --print-prefix  print the prefix folder (after building it if needed) and
#                   nothing else on standard output
set -euo pipefail
print_prefix=false
case "${1:-}" in
  --print-prefix) print_prefix=true ;;
  "") ;;
  *) echo "web-deps.sh: unknown option '$1' (only --print-prefix)" >&2; exit 2 ;;
esac
say() { echo "$@" >&2; }
. "$(dirname "$0")/lib/debian_sources.sh"

cache=${VGADEMO_WEB_CACHE:-/var/cache/vgademo-web}
# The source version behind the binary package's candidate version.
version=$(apt-cache show --no-all-versions libgif-dev 2>/dev/null | awk '
  /^Version:/ {v = $2}
  /^Source:/ && /\(/ {from = $0; sub(/.*\(/, "", from); sub(/\).*/, "", from)}
  END {print (from != "" ? from : v)}')
[ -n "$version" ] || { say "web-deps.sh: apt-cache knows no package libgif-dev (run apt-get update)"; exit 1; }
compiler=$(emcc -dumpversion)
key=$( (echo "giflib=$version emcc=$compiler"; sed -n '/^# ---- Building/,$p' "$0") | sha256sum | cut -c1-16)
prefix="$cache/$key"
if [ -e "$prefix/.complete" ]; then
  $print_prefix && echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -e "$prefix/.complete" ]; then
  $print_prefix && echo "$prefix"
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix"
say "web-deps.sh: building giflib $version into $prefix"
work=$(mktemp -d /tmp/vgademo-web-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT

# ---- Fetching the source -----------------------------------------------
# apt's own source entries as deb-src entries in a folder of our own that
# only these apt calls read; lists and downloads stay in private folders, so
# the machine's apt state is left as it was.
downloads="$cache/sources"
mkdir -p "$downloads"
dsc="$downloads/giflib_${version#*:}.dsc"   # file names carry no epoch
if [ ! -f "$dsc" ]; then
  aptdir="$work/apt"
  debian_source_apt "$aptdir"
  { apt-get "${apt_options[@]}" update &&
      (cd "$downloads" && apt-get "${apt_options[@]}" source --download-only "giflib=$version"); } \
    >"$work/fetch.log" 2>&1 ||
    { tail -n 20 "$work/fetch.log" >&2; say "web-deps.sh: fetching giflib $version's source failed"; exit 1; }
  [ -f "$dsc" ] || { say "web-deps.sh: apt fetched no $dsc"; exit 1; }
fi

# ---- Building ----------------------------------------------------------
# giflib's library is its C files alone (its Makefile builds the tools and
# the documentation as well): one archive and its header. dpkg-source
# checks each file's size and hashes against the .dsc (no --no-check).
dpkg-source -x "$dsc" "$work/giflib" >"$work/unpack.log" 2>&1 ||
  { tail -n 20 "$work/unpack.log" >&2; say "web-deps.sh: unpacking $dsc failed"; exit 1; }
cd "$work/giflib"
objects=()
for c in dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c; do
  [ -f "$c" ] || continue
  emcc -O2 -DNDEBUG -msimd128 -mbulk-memory -c "$c" -o "${c%.c}.o"
  objects+=("${c%.c}.o")
done
mkdir -p "$prefix/lib" "$prefix/include"
emar rcs "$prefix/lib/libgif.a" "${objects[@]}"
cp gif_lib.h "$prefix/include/"
echo "giflib=$version emcc=$compiler" >"$prefix/versions.txt"
touch "$prefix/.complete"
say "web-deps.sh: giflib $version built"
$print_prefix && echo "$prefix"
exit 0
