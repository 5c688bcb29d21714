#!/usr/bin/env bash
# Builds the static 64-bit Windows libraries that Debian has no mingw package
# for (SDL2, libpng, libjpeg-turbo, libimagequant, giflib, x264, libvpx,
# FFmpeg and GoogleTest), each from the Debian source package of the version Debian
# ships, with Debian's own patches, for x86_64-w64-mingw32 (zlib is Debian's
# libz-mingw-w64-dev). The result goes into a cache folder keyed by those
# versions and by this script, so a second run does nothing:
#   ${VGADEMO_WINDOWS_CACHE:-/var/cache/vgademo-windows}/<key>
# Usage: scripts/windows-deps.sh [--print-prefix]
#   --print-prefix  print the prefix folder (after building it if needed) and
#                   nothing else on standard output
# VGADEMO_WINDOWS_JOBS sets the parallel build jobs (default: the processors
# it may run on, scripts/lib/processors.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
print_prefix=false
case "${1:-}" in
  --print-prefix) print_prefix=true ;;
  "") ;;
  *) echo "windows-deps.sh: unknown option '$1' (only --print-prefix)" >&2; exit 2 ;;
esac
# Progress goes to standard error, so that --print-prefix prints the folder alone.
say() { echo "$@" >&2; }

triplet=x86_64-w64-mingw32
. "$root/scripts/lib/processors.sh"
. "$root/scripts/lib/debian_sources.sh"
jobs=${VGADEMO_WINDOWS_JOBS:-$(processor_count)}
cache=${VGADEMO_WINDOWS_CACHE:-/var/cache/vgademo-windows}

# Source package, and the binary package whose version Debian ships it at.
sources=(libpng1.6:libpng-dev libjpeg-turbo:libjpeg62-turbo-dev libsdl2:libsdl2-dev
         libimagequant:libimagequant-dev giflib:libgif-dev x264:libx264-dev libvpx:libvpx-dev
         ffmpeg:libavcodec-dev)

# The source version behind each binary package's candidate version:
# "Source: name (version)" when the two differ, else the binary's own
# version. One apt-cache call for all (each call reads the whole cache).
binaries=()
for entry in "${sources[@]}"; do binaries+=("${entry#*:}"); done
declare -A version
while read -r binary v; do
  for entry in "${sources[@]}"; do
    [ "${entry#*:}" = "$binary" ] && version[${entry%%:*}]=$v
  done
done < <(apt-cache show --no-all-versions "${binaries[@]}" 2>/dev/null | awk '
  /^Package:/ {package = $2; v = ""; from = ""}
  /^Version:/ {v = $2}
  /^Source:/ && /\(/ {from = $0; sub(/.*\(/, "", from); sub(/\).*/, "", from)}
  /^$/ && package != "" {print package, (from != "" ? from : v); package = ""}
  END {if (package != "") print package, (from != "" ? from : v)}')
pins=""
for entry in "${sources[@]}"; do
  src=${entry%%:*}
  [ -n "${version[$src]:-}" ] ||
    { say "windows-deps.sh: apt-cache knows no package ${entry#*:} (run apt-get update)"; exit 1; }
  pins+="$src=${version[$src]}"$'\n'
done
# GoogleTest from Debian's libgtest-dev, which ships its sources.
# (this machine's architecture: the cross checks may install it for others too,
# and dpkg-query would then print each one's version, run together).
gtest_version=$(dpkg-query -W -f='${Version}' "libgtest-dev:$(dpkg --print-architecture)" 2>/dev/null) ||
  { say "windows-deps.sh: libgtest-dev is not installed (scripts/install-deps.sh windows)"; exit 1; }
pins+="googletest=$gtest_version"$'\n'
compiler_version=$($triplet-g++-posix -dumpfullversion)
pins+="mingw-g++=$compiler_version"$'\n'

# The key: the versions and the build steps (this script from its Building
# part on), so that a changed step builds again and nothing else does.
key=$( (echo "$pins"; sed -n '/^# ---- Building/,$p' "$0") | sha256sum | cut -c1-16)
prefix="$cache/$key"
if [ -e "$prefix/.complete" ]; then
  say "windows-deps.sh: cached in $prefix"
  $print_prefix && echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# One build at a time per cache; a second caller waits and then finds it done.
exec 9>"$cache/.lock"
flock 9
if [ -e "$prefix/.complete" ]; then
  $print_prefix && echo "$prefix"
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix/logs"
say "windows-deps.sh: building into $prefix ($jobs jobs)"
printf '%s' "$pins" >"$prefix/versions.txt"
started=$(date +%s)

work=$(mktemp -d /tmp/vgademo-windows-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Runs a step in a subshell of its own (so that any failing command ends it:
# set -e does not hold in a condition) with its output in logs/<name>.log;
# on failure names the log and shows its end.
step() {
  local name=$1; shift
  local log="$prefix/logs/$name.log" t0=$SECONDS
  ( "$@" ) >"$log" 2>&1 &
  if ! wait $!; then
    tail -n 30 "$log" >&2
    say "windows-deps.sh: $name failed (log: $log)"
    exit 1
  fi
  say "  $name: $((SECONDS - t0)) s"
}

# ---- Fetching the sources ----------------------------------------------
# apt's own source entries, turned into deb-src entries in a folder of our
# own that only this script's apt calls read; lists and downloads stay in
# private folders too, so the machine's apt state is left as it was.
downloads="$cache/sources"
mkdir -p "$downloads"
fetch_sources() {
  local aptdir="$work/apt" missing=()
  for entry in "${sources[@]}"; do
    src=${entry%%:*}
    have_source "$src" "${version[$src]}" || missing+=("$src")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  debian_source_apt "$aptdir"
  apt-get "${apt_options[@]}" update || return 1
  for src in "${missing[@]}"; do fetch_one "$src"; done
}

have_source() { [ -f "$downloads/${1}_${2#*:}.dsc" ]; }   # file names carry no epoch

# Fetches the shipped version of a source package. A mirror may lag behind
# with a security update's source (its binaries already there): then the
# newest older Debian revision of the same package is taken, and said so.
fetch_one() {
  local src=$1 wanted=${version[$1]} v
  (cd "$downloads" && apt-get "${apt_options[@]}" source --download-only "$src=$wanted") &&
    have_source "$src" "$wanted" && return 0
  for v in $(apt-cache "${apt_options[@]}" showsrc "$src" | awk '/^Version:/ {print $2}' | sort -u -r -V); do
    dpkg --compare-versions "$v" lt "$wanted" || continue
    if (cd "$downloads" && apt-get "${apt_options[@]}" source --download-only "$src=$v") &&
       have_source "$src" "$v"; then
      echo "windows-deps.sh: $src $wanted has no source on the mirror; using $v" | tee -a "$prefix/versions.txt" >&2
      version[$src]=$v
      return 0
    fi
  done
  echo "windows-deps.sh: no source of $src $wanted found" >&2
  return 1
}
fetch_sources >"$prefix/logs/fetch.log" 2>&1 ||
  { tail -n 30 "$prefix/logs/fetch.log" >&2; say "windows-deps.sh: fetching the sources failed (log: $prefix/logs/fetch.log)"; exit 1; }
grep -h "has no source on the mirror" "$prefix/logs/fetch.log" >&2 || true

unpack() {
  dpkg-source --no-check -x "$downloads/${1}_${version[$1]#*:}.dsc" "$work/$1"
}

# ---- Building ----------------------------------------------------------
# pkg-config answers from the prefix and the mingw root alone.
export PKG_CONFIG_PATH=""
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$triplet/lib/pkgconfig"
cc=$triplet-gcc-posix
cxx=$triplet-g++-posix
autotools=(--host=$triplet --prefix="$prefix" --disable-shared --enable-static
           CC=$cc CXX=$cxx AR=$triplet-ar RANLIB=$triplet-ranlib
           CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib")
cmake_cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
             -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
             -DDEMO_WINDOWS_PREFIX="$prefix")

build_libpng() {
  unpack libpng1.6 && cd "$work/libpng1.6"
  ./configure "${autotools[@]}"
  make -j"$jobs" && make install
}

build_libjpeg() {
  unpack libjpeg-turbo
  cmake -S "$work/libjpeg-turbo" -B "$work/libjpeg-turbo/build" "${cmake_cross[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
  cmake --build "$work/libjpeg-turbo/build" -j "$jobs"
  cmake --install "$work/libjpeg-turbo/build"
}

build_sdl2() {
  unpack libsdl2 && cd "$work/libsdl2"
  ./configure "${autotools[@]}"
  make -j"$jobs" && make install
}

# libimagequant's own build needs no more than a C99 compiler: its sources
# into one archive and a .pc file, as its configure would write.
build_imagequant() {
  unpack libimagequant && cd "$work/libimagequant"
  [ -f libimagequant.c ] || cd "$(dirname "$(find . -name libimagequant.c | head -1)")"
  local objects=()
  for c in libimagequant.c blur.c mediancut.c mempool.c nearest.c pam.c kmeans.c remap.c; do
    [ -f "$c" ] || continue
    $cc -O3 -std=c99 -DNDEBUG -c "$c" -o "${c%.c}.o"
    objects+=("${c%.c}.o")
  done
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  rm -f "$prefix/lib/libimagequant.a"
  $triplet-ar rcs "$prefix/lib/libimagequant.a" "${objects[@]}"
  cp libimagequant.h "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/imagequant.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: imagequant
Description: Small, portable C library for high-quality conversion of RGBA images to 8-bit indexed-color (palette) images.
Version: ${version[libimagequant]}
Libs: -L\${libdir} -limagequant
Libs.private: -lm
Cflags: -I\${includedir}
EOF
}

# giflib's library is its C files alone (its Makefile builds the tools and
# the documentation as well): one archive and a .pc file, as Debian ships.
build_giflib() {
  unpack giflib && cd "$work/giflib"
  local objects=()
  for c in dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c; do
    [ -f "$c" ] || continue
    $cc -O2 -DNDEBUG -c "$c" -o "${c%.c}.o"
    objects+=("${c%.c}.o")
  done
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  rm -f "$prefix/lib/libgif.a"
  $triplet-ar rcs "$prefix/lib/libgif.a" "${objects[@]}"
  cp gif_lib.h "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/libgif.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libgif
Description: Loads and saves GIF files
Version: ${version[giflib]}
Libs: -L\${libdir} -lgif
Cflags: -I\${includedir}
EOF
}

build_x264() {
  unpack x264 && cd "$work/x264"
  CC=$cc ./configure --host=$triplet --cross-prefix=$triplet- --prefix="$prefix" \
    --enable-static --disable-cli --bit-depth=8 --disable-opencl
  make -j"$jobs" && make install-lib-static
}

build_libvpx() {
  unpack libvpx && cd "$work/libvpx"
  CROSS=$triplet- ./configure --target=x86_64-win64-gcc --prefix="$prefix" \
    --enable-static --disable-shared --disable-examples --disable-tools --disable-docs \
    --disable-unit-tests --disable-vp8 --disable-vp9-decoder --enable-vp9-encoder
  make -j"$jobs" && make install
}

# FFmpeg with only what the recording and its reader use: FFmpeg's own
# lossless encoders and their decoders, x264 and VP9 for the lossy formats,
# their muxers and demuxers, the file protocol and swscale.
build_ffmpeg() {
  unpack ffmpeg && cd "$work/ffmpeg"
  ./configure --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=$triplet- --cc=$cc --cxx=$cxx --pkg-config=pkg-config --pkg-config-flags=--static \
    --extra-cflags="-I$prefix/include" --extra-ldflags="-L$prefix/lib" \
    --enable-static --disable-shared --disable-programs --disable-doc --disable-debug \
    --disable-everything --disable-avdevice --disable-avfilter --disable-postproc --disable-network \
    --enable-gpl --enable-zlib --enable-libx264 --enable-libvpx --enable-swscale \
    --enable-protocol=file \
    --enable-encoder=ffv1,apng,gif,zmbv,libx264,libvpx_vp9 \
    --enable-decoder=ffv1,apng,png,gif,zmbv \
    --enable-muxer=matroska,webm,mp4,apng,gif,avi,nut \
    --enable-demuxer=matroska,mov,apng,gif,avi,nut
  make -j"$jobs" && make install
}

build_googletest() {
  cmake -S /usr/src/googletest -B "$work/googletest" "${cmake_cross[@]}" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  cmake --build "$work/googletest" -j "$jobs" && cmake --install "$work/googletest"
}

step libpng build_libpng
step libjpeg-turbo build_libjpeg
step libimagequant build_imagequant
step giflib build_giflib
step googletest build_googletest
step sdl2 build_sdl2
step x264 build_x264
step libvpx build_libvpx
step ffmpeg build_ffmpeg

touch "$prefix/.complete"
say "windows-deps.sh: done in $(( $(date +%s) - started )) s: $prefix"
$print_prefix && echo "$prefix"
exit 0
