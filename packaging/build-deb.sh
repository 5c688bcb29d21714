#!/usr/bin/env bash
# Builds the Debian package vgademo_VERSION_ARCH.deb with Debian's own
# hardened compiler and linker flags (dpkg-buildflags) and cpack, which
# computes the dependencies from the linked libraries with dpkg-shlibdeps.
# Usage: packaging/build-deb.sh [BUILD_DIR]   (default: build-package)
# Prints the path of the package as its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# CMake reads CFLAGS, CXXFLAGS and LDFLAGS but not CPPFLAGS (_FORTIFY_SOURCE).
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"

# A fresh configuration, so that the flags above are the ones in the cache.
rm -rf "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF \
  -DDEMO_SOURCE_DATA_FALLBACK=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
. "$root/scripts/lib/processors.sh"
cmake --build "$build" -j "$(processor_count)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/vgademo_*.deb
