#!/usr/bin/env bash
# Same frames everywhere: builds the demo with gcc and clang, optimised and
# unoptimised, plays the whole demo headless with each build and requires
# identical checksum files, equal to tests/golden/checksums.txt when that is
# there (else the first build, gcc -O2, is the reference). A difference
# names the first differing frame, its scene and scene frame.
# Usage: scripts/checks/15-compilers.sh [compiler:level ...]   (DEMO_DATA: data directory)
#   default: gcc:O2 clang:O0 gcc:O0 clang:O2 gcc:O3
# Builds go to build-gcc/<level> and build-clang/<level>. Each whole-demo
# run (one processor) goes on while the next configuration builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/build-options.sh
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(gcc:O2 clang:O0 gcc:O0 clang:O2 gcc:O3)

out=$(mktemp -d)
runs=()
trap 'kill "${runs[@]}" 2>/dev/null || true; rm -rf "$out"' EXIT

# Prints "frame N (scene S frame F)" for a whole-demo frame number, from the
# scenes the program itself lists.
scene_of() {
  "$2" --timeline | awk -v n="$1" '$1 != "total" && n >= $2 && n < $2 + $3 {
      printf "frame %d (%s frame %d)", n, $1, n - $2 + $4; found = 1 }
    END { if (!found) printf "frame %d (past the last scene)", n }'
}

builds=()
for config in "${configs[@]}"; do
  compiler=${config%%:*}
  level=${config#*:}
  case "$compiler" in
    gcc) cc=gcc; cxx=g++ ;;
    clang) cc=clang; cxx=clang++ ;;
    *) echo "15-compilers.sh: unknown compiler '$compiler' (gcc or clang)" >&2; exit 2 ;;
  esac
  case "$level" in
    O0|O1|O2|O3|Os) ;;
    *) echo "15-compilers.sh: unknown level '$level' (O0 to O3, Os)" >&2; exit 2 ;;
  esac
  build="build-$compiler/$level"
  echo "== $compiler -$level ($build)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-$level" \
    -DCMAKE_CXX_FLAGS_RELEASE="-$level" -DDEMO_TESTS=OFF "${cmake_ci_options[@]}" >/dev/null
  cmake --build "$build" -j "$jobs" --target vgademo
  timeout 900 "$build/vgademo" --data "${DEMO_DATA:-data}" --checksums "$out/$compiler-$level.txt" \
    >/dev/null &
  builds+=("$build")
  runs+=($!)
done

reference=""
for i in "${!configs[@]}"; do
  config=${configs[i]}
  compiler=${config%%:*}
  level=${config#*:}
  build=${builds[i]}
  sums="$out/$compiler-$level.txt"
  if ! wait "${runs[i]}"; then
    echo "$compiler -$level: the headless run failed" >&2
    exit 1
  fi
  echo "   $compiler -$level: $(wc -l <"$sums") frames"
  if [ -z "$reference" ]; then
    reference=$sums
    reference_name="$compiler -$level"
    # The committed golden checksums come first when they are there.
    if [ -f tests/golden/checksums.txt ] && [ "${DEMO_DATA:-data}" = data ]; then
      reference=tests/golden/checksums.txt
      reference_name="tests/golden/checksums.txt"
    else
      continue
    fi
  fi
  if ! cmp -s "$reference" "$sums"; then
    first=$(diff <(cut -d' ' -f1-3 "$reference") <(cut -d' ' -f1-3 "$sums") | grep -m1 -E '^[<>] ' || true)
    frame=$(echo "$first" | awk '{print $2}')
    if [ -n "$frame" ]; then
      echo "$compiler -$level differs from $reference_name first at $(scene_of "$frame" "$build/vgademo"):" >&2
      echo "  $reference_name: $(grep -m1 "^$frame " "$reference" || echo "(no such frame)")" >&2
      echo "  $compiler -$level: $(grep -m1 "^$frame " "$sums" || echo "(no such frame)")" >&2
    else
      echo "$compiler -$level differs from $reference_name" >&2
    fi
    exit 1
  fi
done
echo "identical checksums from: ${configs[*]}${reference_name:+ (reference: $reference_name)}"
