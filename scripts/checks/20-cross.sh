#!/usr/bin/env bash
# Same frames on other processors: cross-builds the program for arm64 (where
# long double is binary128 and real_ext is the software x87 type) and for
# 32-bit x86 (hardware x87, SSE2 floats) with Debian's cross compilers and
# multiarch -dev packages, plays the whole demo headless under qemu-user
# (32-bit x86 natively when the host kernel runs it) and requires all
# checksum lines equal to tests/golden/checksums.txt, naming the first
# differing frame and its scene. It also runs, for each target, the unit
# tests of the x87 type and the fast-path-versus-model tests. The window and
# video displays are compiled and linked wherever the target's SDL2 and
# FFmpeg are installed (they are not run).
# Usage: scripts/checks/20-cross.sh [arm64|i386 ...]   (default: arm64 i386)
# Builds go to build-cross/<target>; JOBS sets the parallel build jobs (default:
# the processors it may run on, scripts/lib/processors.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh cross
. scripts/lib/build-options.sh

jobs=${JOBS:-$jobs}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(arm64 i386)
golden=tests/golden/checksums.txt
# The x87 type's own tests and every test of a fast path against its model.
unit_tests='RealX87.*:CloudGlowPaths.*:LensRenderPaths.*:SwarmBlend.*:SwarmPaths.*'

failed=()
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Prints "frame N (scene S frame F)" for a whole-demo frame number, as the
# golden test names it.
scene_of() {
  awk -v n="$1" 'BEGIN {
    if (n < 4400) printf "frame %d (swarm frame %d)", n, n;
    else if (n < 5425) printf "frame %d (cloud frame %d)", n, n - 4400 + 1;
    else if (n < 7106) printf "frame %d (lens frame %d)", n, n - 5425;
    else printf "frame %d (after the last scene)", n; }'
}

for target in "${targets[@]}"; do
  extra=()
  case "$target" in
    arm64)
      toolchain=cmake/toolchains/aarch64-linux-gnu.cmake
      run=(qemu-aarch64-static -L /usr/aarch64-linux-gnu) ;;
    i386)
      toolchain=cmake/toolchains/i686-linux-gnu.cmake
      if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        run=()
      else
        run=(qemu-i386-static -L /usr/i686-linux-gnu)
        extra=(-DCMAKE_CROSSCOMPILING_EMULATOR="qemu-i386-static;-L;/usr/i686-linux-gnu")
      fi ;;
    *) echo "20-cross.sh: unknown target '$target' (arm64 or i386)" >&2; exit 2 ;;
  esac
  build="build-cross/$target"
  echo "== $target ($build)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release "${extra[@]}" "${cmake_ci_options[@]}" >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log" >&2; exit 1; }
  grep -A3 'vgademo: built without' "$out/configure.log" | sed 's/^/   /' || true
  # The program and the unit tests (which link the window and video displays).
  cmake --build "$build" -j "$jobs" --target vgademo demo_tests
  for display in window video; do
    if grep -q "DEMO_HAVE_${display^^}=1" "$build/compile_commands.json"; then
      echo "   $display display: compiled and linked for $target"
    fi
  done

  echo "   unit tests ($unit_tests)"
  if ! "${run[@]}" "$build/tests/demo_tests" --gtest_filter="$unit_tests" --gtest_brief=1; then
    echo "$target: unit tests failed" >&2
    failed+=("$target unit tests")
  fi

  sums="$out/$target.txt"
  # qemu-user hangs in a program's first thread creation here: the checksum
  # lines are computed on the demo thread (the native builds test the workers).
  VGADEMO_CHECKSUM_WORKERS=0 timeout 900 "${run[@]}" "$build/vgademo" --data data --headless \
    --checksums "$sums" >/dev/null
  echo "   $(wc -l <"$sums") frames"
  if ! cmp -s "$golden" "$sums"; then
    first=$(diff <(cut -d' ' -f1-3 "$golden") <(cut -d' ' -f1-3 "$sums") | grep -m1 -E '^[<>] ' || true)
    frame=$(echo "$first" | awk '{print $2}')
    differing=$(diff "$golden" "$sums" | grep -c '^>' || true)
    if [ -n "$frame" ]; then
      echo "$target differs from $golden in $differing lines, first at $(scene_of "$frame"):" >&2
      echo "  golden:  $(grep -m1 "^$frame " "$golden" || echo "(no such frame)")" >&2
      echo "  $target: $(grep -m1 "^$frame " "$sums" || echo "(no such frame)")" >&2
    else
      echo "$target differs from $golden" >&2
    fi
    failed+=("$target frames")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "20-cross.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "all checksum lines equal to $golden on: ${targets[*]}"
