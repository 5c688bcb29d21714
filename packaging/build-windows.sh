#!/usr/bin/env bash
# Builds the 64-bit Windows programs with Debian's mingw-w64 and writes
# build-windows/vgademo-VERSION-win64.zip: vgademo.exe (the player, GUI
# subsystem), vgademo.com (its console companion), vgademo-picture.exe,
# vgademo-make.exe (each with its icon, manifest and version information),
# the three data files, README.txt, the licence texts of vgademo and of
# every library linked in (a library without one stops the build), and
# the source of this commit; beside it
# vgademo-VERSION-win64-library-sources.zip, the Debian source packages the
# libraries were built from. The programs are linked statically: they need
# only Windows' own DLLs. One commit gives the same zip, byte for byte
# (SOURCE_DATE_EPOCH, default the commit's time, dates every file).
# Usage: packaging/build-windows.sh [--build-only]
#   --build-only  build the programs (no icon, no zip): scripts/checks/25-windows.sh
# VGADEMO_WINDOWS_JOBS sets the parallel build jobs (default: the processors
# it may run on, scripts/lib/processors.sh); VGADEMO_WINDOWS_CACHE the
# libraries' cache (scripts/windows-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_only=false
case "${1:-}" in
  --build-only) build_only=true ;;
  "") ;;
  *) echo "build-windows.sh: unknown option '$1' (only --build-only)" >&2; exit 2 ;;
esac
if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; then
  scripts/install-deps.sh windows
fi
. scripts/lib/processors.sh
jobs=${VGADEMO_WINDOWS_JOBS:-$(processor_count)}
build=build-windows
prefix=$(VGADEMO_WINDOWS_JOBS=$jobs scripts/windows-deps.sh --print-prefix)

# A build folder made with other libraries starts again.
if [ -f "$build/CMakeCache.txt" ] &&
   ! grep -qx "DEMO_WINDOWS_PREFIX:PATH=$prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi

icon_option=()
if ! $build_only; then
  # The icon, as on Linux: frame 2900 cut to squares by make_icons, from a
  # small build for this machine; the sizes into one .ico.
  native="$build/native"
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target vgademo make_icons >/dev/null
  "$native/vgademo" --data data --frames "$native/icon-frame" --only 2900 >/dev/null
  sizes=(16 24 32 48 64 128 256)
  "$native/tools/make_icons" "$native/icon-frame/frame-02900.png" "$native/icons" "${sizes[@]}"
  pngs=()
  for size in "${sizes[@]}"; do pngs+=("$native/icons/${size}x${size}/apps/vgademo.png"); done
  convert "${pngs[@]}" -define png:exclude-chunks=date,time +set date:create +set date:modify \
    "$root/$build/vgademo.ico"
  icon_option=(-DDEMO_WINDOWS_ICON="$root/$build/vgademo.ico")
fi

# The toolchain file is read by a build folder's first configuration only.
toolchain_option=()
[ -f "$build/CMakeCache.txt" ] ||
  toolchain_option=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake)
# No path of this machine in the programs: the sources are named from their root.
cmake -S . -B "$build" -G Ninja "${toolchain_option[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DDEMO_WINDOWS_PREFIX="$prefix" -DDEMO_SOURCE_DATA_FALLBACK=OFF \
  -DCMAKE_C_FLAGS="-ffile-prefix-map=$root=." -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." \
  "${icon_option[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
$build_only && exit 0

programs=("$build/vgademo.exe" "$build/vgademo.com" "$build/tools/vgademo-picture.exe" "$build/tools/vgademo-make.exe")
for program in "${programs[@]}"; do
  [ -f "$program" ] || { echo "build-windows.sh: $program was not built" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="vgademo-$version-win64"
stage="$build/zip/$name"
commit=$(git rev-parse HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD 2>/dev/null || commit="$commit (with changes not committed)"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
rm -rf "$build/zip"
mkdir -p "$stage/licences" "$stage/source"
for program in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$program"
done
cp data/kelvine.dat data/plavik.dat data/qurak.bmp "$stage/"

# Text files with Windows line ends.
crlf() { sed 's/$/\r/' "$1" >"$2"; }
sed -e "s/@VERSION@/$version/g" -e "s/@COMMIT@/$commit/g" packaging/windows/README.txt.in >"$build/zip/README.txt"
crlf "$build/zip/README.txt" "$stage/README.txt"
sed -e "s/@VERSION@/$version/g" packaging/windows/vgademo-licence.txt.in >"$build/zip/vgademo.txt"
crlf "$build/zip/vgademo.txt" "$stage/licences/vgademo.txt"

# The libraries inside the programs: Debian's copyright file of each source
# package built (from its Debian part, cached beside the sources), zlib's,
# the mingw-w64 runtime's and GCC's runtime libraries', and every licence
# those files name in /usr/share/common-licenses.
cache=${VGADEMO_WINDOWS_CACHE:-/var/cache/vgademo-windows}
for src in libsdl2 libpng1.6 libjpeg-turbo libimagequant giflib ffmpeg x264 libvpx; do
  debian_part=$(ls "$cache/sources/${src}_"*.debian.tar.xz | sort -V | tail -n 1)
  tar -xOJf "$debian_part" debian/copyright >"$build/zip/$src.txt"
  crlf "$build/zip/$src.txt" "$stage/licences/$src.txt"
done
crlf /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib.txt"
crlf /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64.txt"
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
# Header-only, so in no linker map: nlohmann-json (vgademo.exe's --state).
if [ -d "$build/header-only/nlohmann" ]; then
  crlf /usr/share/doc/nlohmann-json3-dev/copyright "$stage/licences/nlohmann-json.txt"
fi
crlf "$prefix/versions.txt" "$stage/licences/library-versions.txt"
for licence in $(cat "$stage"/licences/*.txt | tr -d '\r' |
                 grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' | sed 's|.*/||' | sort -u); do
  crlf "/usr/share/common-licenses/$licence" "$stage/licences/$licence.txt"
done
for licence in GPL-2 GPL-3 LGPL-2.1 Apache-2.0; do
  [ -f "$stage/licences/$licence.txt" ] || crlf "/usr/share/common-licenses/$licence" "$stage/licences/$licence.txt"
done

# Every archive the linker took (its map) needs the licence file of what it
# came from: the build's own libraries are vgademo's, the mingw root's are
# the runtime's (zlib's own), GCC's are GCC's, the prefix's are named below.
licence_of() {
  local archive=$1 base
  base=$(basename "$archive")
  case "$archive" in
    /usr/lib/gcc/*) echo gcc-runtime; return ;;
    /usr/x86_64-w64-mingw32/lib/*) [ "$base" = libz.a ] && echo zlib || echo mingw-w64; return ;;
    /*) ;;
    *) echo vgademo; return ;;  # the build folder's own libraries
  esac
  case "$base" in
    libSDL2*.a) echo libsdl2 ;;
    libpng*.a) echo libpng1.6 ;;
    libjpeg.a|libturbojpeg.a) echo libjpeg-turbo ;;
    libimagequant.a) echo libimagequant ;;
    libgif.a) echo giflib ;;
    libav*.a|libsw*.a|libpostproc.a) echo ffmpeg ;;
    libx264.a) echo x264 ;;
    libvpx.a) echo libvpx ;;
    *) echo "" ;;
  esac
}
missing=0
for program in "${programs[@]}"; do
  map="$build/windows/$(basename "$program").map"
  [ -f "$map" ] || { echo "build-windows.sh: no linker map $map" >&2; exit 1; }
  while read -r archive; do
    licence=$(licence_of "$archive")
    if [ -z "$licence" ] || [ ! -f "$stage/licences/$licence.txt" ]; then
      echo "build-windows.sh: $(basename "$program") links $archive, which has no licence file in licences/" >&2
      missing=1
    fi
  done < <(grep -o '^[^ ()]*\.a(' "$map" | sed 's/($//' | sort -u)
done
[ "$missing" = 0 ] || exit 1

# The sources: this commit's whole tree, and the libraries' Debian source
# packages (their names and checksums in the zip, the files beside it).
if git rev-parse --git-dir >/dev/null 2>&1; then
  git archive --format=tar.gz --prefix="vgademo-$version/" HEAD >"$stage/source/vgademo-$version.tar.gz"
fi
library_sources=()
for src in libsdl2 libpng1.6 libjpeg-turbo libimagequant giflib ffmpeg x264 libvpx; do
  dsc=$(ls "$cache/sources/${src}_"*.dsc | sort -V | tail -n 1)
  library_sources+=("$dsc")
  for file in $(awk '/^Files:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $3}' "$dsc"); do
    library_sources+=("$cache/sources/$file")
  done
done
(cd "$cache/sources" && for f in "${library_sources[@]}"; do sha256sum "$(basename "$f")"; done) >"$build/zip/library-sources.txt"
crlf "$build/zip/library-sources.txt" "$stage/source/library-sources.sha256"

# The zip: entries sorted, every file dated SOURCE_DATE_EPOCH (DOS times are
# local: UTC here), no extra fields, fixed permissions.
deterministic_zip() {  # zip file, folder, entries...
  local zip_file=$1 dir=$2
  shift 2
  rm -f "$zip_file" "$zip_file.partial"
  (cd "$dir" && find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + &&
   find "$@" -type d -exec chmod 755 {} + && find "$@" -type f -exec chmod 644 {} + &&
   find "$@" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zip_file.partial")
  mv "$zip_file.partial" "$zip_file"
}
deterministic_zip "$root/$build/$name.zip" "$build/zip" "$name"
mkdir -p "$build/zip/library-sources/$name-library-sources"
for f in "${library_sources[@]}"; do cp "$f" "$build/zip/library-sources/$name-library-sources/"; done
deterministic_zip "$root/$build/$name-library-sources.zip" "$build/zip/library-sources" "$name-library-sources"
echo "wrote $build/$name.zip ($(du -h "$build/$name.zip" | cut -f1)) and $build/$name-library-sources.zip ($(du -h "$build/$name-library-sources.zip" | cut -f1))"
