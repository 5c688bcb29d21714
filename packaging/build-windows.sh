#!/usr/bin/env bash
# Builds the 64-bit Windows program with Debian's mingw-w64 and writes
# build-windows/vgademo-VERSION-win64.zip: vgademo.exe (the player, GUI
# subsystem, with its icon, manifest and version information),
# vgademo-picture.exe, vgademo-make.exe, the three data files, README.txt
# and the licence texts of vgademo and of every library linked into the
# programs. The programs are linked statically: they need only Windows' own DLLs.
# Usage: packaging/build-windows.sh [--build-only]
#   --build-only  build the programs (no icon, no zip): scripts/checks/25-windows.sh
# VGADEMO_WINDOWS_JOBS sets the parallel build jobs (default: the processors
# it may run on, scripts/lib/processors.sh).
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
  convert "${pngs[@]}" "$root/$build/vgademo.ico"
  icon_option=(-DDEMO_WINDOWS_ICON="$root/$build/vgademo.ico")
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DDEMO_WINDOWS_PREFIX="$prefix" "${icon_option[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
$build_only && exit 0

for program in "$build/vgademo.exe" "$build/tools/vgademo-picture.exe" "$build/tools/vgademo-make.exe"; do
  [ -f "$program" ] || { echo "build-windows.sh: $program was not built" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="vgademo-$version-win64"
stage="$build/zip/$name"
rm -rf "$build/zip"
mkdir -p "$stage/licences"
x86_64-w64-mingw32-strip -o "$stage/vgademo.exe" "$build/vgademo.exe"
x86_64-w64-mingw32-strip -o "$stage/vgademo-picture.exe" "$build/tools/vgademo-picture.exe"
x86_64-w64-mingw32-strip -o "$stage/vgademo-make.exe" "$build/tools/vgademo-make.exe"
cp data/kelvine.dat data/plavik.dat data/qurak.bmp "$stage/"

# Text files with Windows line ends.
crlf() { sed 's/$/\r/' "$1" >"$2"; }
sed "s/@VERSION@/$version/g" packaging/windows/README.txt.in >"$build/zip/README.txt"
crlf "$build/zip/README.txt" "$stage/README.txt"
crlf packaging/copyright "$stage/licences/vgademo.txt"
# The libraries inside the programs: Debian's copyright file of each source
# package built (from its Debian part, cached beside the sources), zlib's
# and the mingw-w64 runtime's.
cache=${VGADEMO_WINDOWS_CACHE:-/var/cache/vgademo-windows}
for src in libsdl2 libpng1.6 libjpeg-turbo libimagequant ffmpeg x264 libvpx; do
  debian_part=$(ls "$cache/sources/${src}_"*.debian.tar.xz | sort -V | tail -n 1)
  tar -xOJf "$debian_part" debian/copyright >"$build/zip/$src.txt"
  crlf "$build/zip/$src.txt" "$stage/licences/$src.txt"
done
crlf /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib.txt"
crlf /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64.txt"
crlf "$prefix/versions.txt" "$stage/licences/library-versions.txt"
for licence in GPL-2 GPL-3 LGPL-2.1; do
  crlf "/usr/share/common-licenses/$licence" "$stage/licences/$licence.txt"
done

zip_file="$build/$name.zip"
rm -f "$zip_file"
(cd "$build/zip" && zip -q -r -X "$root/$zip_file.partial" "$name")
mv "$zip_file.partial" "$zip_file"
echo "wrote $zip_file ($(du -h "$zip_file" | cut -f1))"
