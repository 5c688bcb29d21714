#!/usr/bin/env bash
# The test command: installs what is missing (the stage "install
# packages"), builds everything and runs every CTest test ("build +
# ctest"), then every check in scripts/checks/ in name order (sanitizers,
# other compilers, fuzzing, browser, package, ...). Every stage runs, also after one has failed; at the
# end a table gives each stage's result and wall time, and one line the
# counts. Exits 1 when a stage failed.
#
# A check that cannot run on this machine (no root, too few cores, ...)
# prints one line `skipped: <reason>` and exits 77; it counts as skipped,
# not passed.
#
# Usage: scripts/test-all.sh [STAGE ...]
#   STAGE   run only these: `build` (install packages, build + ctest) or a
#           check's name without its number and .sh, e.g. `sanitize` or
#           `60-package`
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-options.sh

wanted=("$@")
stage_names=()
stage_results=()
stage_seconds=()
stage_notes=()
log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT

selected() {
  local name=$1 want
  [ ${#wanted[@]} -eq 0 ] && return 0
  for want in "${wanted[@]}"; do
    [ "$want" = "$name" ] || [ "$want" = "${name#[0-9][0-9]-}" ] && return 0
  done
  return 1
}

# Runs one stage, its output both shown and kept to read its skip reason.
stage() {
  local name=$1 log="$log_dir/${#stage_names[@]}.log" started=$SECONDS status result note=""
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  case "$status" in
    0) result=passed ;;
    77) result=skipped
        note=$(sed -n 's/^skipped: //p' "$log" | tail -n 1) ;;
    *) result=failed
       note="exit status $status" ;;
  esac
  stage_names+=("$name")
  stage_results+=("$result")
  stage_seconds+=($((SECONDS - started)))
  stage_notes+=("$note")
}

main_build() {
  set -e
  cmake -S . -B build -G Ninja "${cmake_ci_options[@]}"
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
}

started=$SECONDS
if selected build; then
  stage "install packages" scripts/install-deps.sh all
  stage "build + ctest" main_build
  # The checks that need only some Release-like build of the demo take this one.
  [ "${stage_results[-1]}" = passed ] && export VGADEMO_NATIVE=$PWD/build/vgademo
fi
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  name=$(basename "$check" .sh)
  selected "$name" || continue
  stage "$name" bash "$check"
done
total=$((SECONDS - started))
if [ ${#stage_names[@]} -eq 0 ]; then
  echo "test-all.sh: no stage named ${wanted[*]} (build or a check in scripts/checks/)" >&2
  exit 2
fi

passed=0 failed=0 skipped=0
echo
printf '%-22s %-8s %9s  %s\n' stage result "wall" ""
for i in "${!stage_names[@]}"; do
  printf '%-22s %-8s %7d s  %s\n' "${stage_names[i]}" "${stage_results[i]}" "${stage_seconds[i]}" \
    "${stage_notes[i]}"
  case "${stage_results[i]}" in
    passed) passed=$((passed + 1)) ;;
    failed) failed=$((failed + 1)) ;;
    skipped) skipped=$((skipped + 1)) ;;
  esac
done
printf '%-22s %-8s %7d s  (%d:%02d on %d processors)\n' total "" "$total" $((total / 60)) $((total % 60)) "$jobs"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
