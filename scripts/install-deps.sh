#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, and only
# those that are missing (no apt run at all when everything is there).
# Usage: scripts/install-deps.sh [build|test|web|cross|windows|package|all|fresh-root]
# (default: all; cross, for scripts/checks/20-cross.sh, adds the arm64 and
# i386 architectures; fresh-root: what scripts/fresh-root.sh needs
# on the host, not in all)
set -euo pipefail

group=${1:-all}

build_packages=(cmake ninja-build g++ pkg-config zlib1g-dev libdeflate-dev libpng-dev libsdl2-dev
                libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libgif-dev
                libimagequant-dev libjpeg-dev nlohmann-json3-dev)
# Xvfb, xwd (x11-apps) and ImageMagick take and compare window screenshots;
# xdotool presses keys, clicks and closes windows as a viewer would;
# setxkbmap (x11-xkb-utils) switches the keyboard layout under them;
# openbox is a window manager to frame the window as on a desktop.
# ccache keeps the test command's many builds from compiling twice.
test_packages=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xauth x11-apps x11-xkb-utils
               imagemagick xdotool openbox ccache)
# The WebAssembly page and its browser test (emscripten's optimiser needs node-acorn;
# dpkg-source, in dpkg-dev, unpacks the source of the page's giflib).
web_packages=(emscripten node-acorn chromium dpkg-dev)
# Debian's nodejs comes without npm (Debian's package npm); a Node.js that
# bundles its own npm keeps it.
command -v npm >/dev/null 2>&1 || web_packages+=(npm)
# Cross builds for arm64 and 32-bit x86 (scripts/checks/20-cross.sh): the
# cross compilers, qemu-user for arm64, and each target's pkg-config and
# -dev packages through multiarch (arm64 with the window and video displays).
cross_architectures=(arm64 i386)
cross_packages=(g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user-static
                pkgconf:arm64 zlib1g-dev:arm64 libdeflate-dev:arm64 libpng-dev:arm64 libgtest-dev:arm64
                libsdl2-dev:arm64 libavformat-dev:arm64 libavcodec-dev:arm64
                libswscale-dev:arm64 libavutil-dev:arm64 libgif-dev:arm64
                pkgconf:i386 zlib1g-dev:i386 libdeflate-dev:i386 libpng-dev:i386 libgtest-dev:i386)
# The Windows build (packaging/build-windows.sh, scripts/windows-deps.sh,
# scripts/checks/25-windows.sh): the posix-thread mingw-w64 compiler,
# Debian's zlib for it, what the library sources need to unpack and build
# (dpkg-source, make, nasm for x264 and libjpeg-turbo's SIMD), wine to run
# the tests (ffmpeg decodes their recordings), zip for the archive and unzip
# to look into it, a native build for the icon; GoogleTest's sources come with libgtest-dev.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev make nasm
                  xz-utils zip unzip libgtest-dev cmake ninja-build pkg-config g++ zlib1g-dev libpng-dev
                  xvfb xauth xdotool imagemagick ffmpeg)
# The Debian package and its check: cpack's dependency list (dpkg-shlibdeps
# in dpkg-dev, file), lintian, a throw-away Debian root, the validators of
# the manual pages, the menu entry and the AppStream file.
package_packages=(dpkg-dev file lintian debootstrap man-db desktop-file-utils appstream)
# A brand-new Debian 12 root, built and entered by scripts/fresh-root.sh (CI).
fresh_root_packages=(debootstrap git util-linux)

case "$group" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  cross) wanted=("${cross_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  all) wanted=("${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}"
               "${package_packages[@]}" "${windows_packages[@]}") ;;
  fresh-root) wanted=("${fresh_root_packages[@]}") ;;
  *) echo "install-deps.sh: unknown group '$group' (build, test, web, cross, windows, package, all or fresh-root)" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "vgademo: install-deps.sh: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
if [ "$group" = cross ]; then
  for arch in "${cross_architectures[@]}"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
  done
fi
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y "${missing[@]}"
