#!/usr/bin/env bash
# The 64-bit Windows build under wine: cross-builds it (the libraries from
# scripts/windows-deps.sh, cached), then
#   - runs the unit tests built for Windows (the ctest group "unit");
#   - plays the whole demo headless and requires every checksum line equal
#     to tests/golden/checksums.txt;
#   - checks the exit statuses: 0 (--help, naming every recording format),
#     2 (a bad option), 1 (a missing data file, one line naming it), and a
#     data folder and an output file with non-ASCII names;
#   - opens the window on a private Xvfb, paused at frame 1300: F12 saves the
#     same PNG as the headless --frames run, and the keys step (. ,), seek to
#     the next scene (Page Up) and quit (Escape, exit status 0);
#   - records a short range in each format (the .mkv over an older file):
#     .mkv and .apng decode to the
#     headless frames pixel for pixel, .mp4 and .webm to one picture per
#     frame, .gif to as many pictures as the Linux build's (when build/ has
#     one with video export), decoded by Debian's ffmpeg;
#   - converts a JPEG with vgademo-picture.exe into a 320 x 200 picture file;
#   - vgademo-make.exe writes the built-in data folder byte for byte.
# A part that cannot run here prints "skipped: <reason>" and the script exits
# 77 when nothing at all could run.
# Usage: scripts/checks/25-windows.sh   (JOBS: parallel build jobs, default
#        the processors it may run on, scripts/lib/processors.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

skip() { echo "skipped: $1"; exit 77; }
if [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; then
  scripts/install-deps.sh windows
fi
command -v x86_64-w64-mingw32-g++-posix >/dev/null || skip "no mingw-w64 compiler (scripts/install-deps.sh windows)"
command -v wine >/dev/null || skip "no wine (scripts/install-deps.sh windows)"

. scripts/lib/processors.sh
jobs=${JOBS:-$(processor_count)}
build=build-windows
golden=tests/golden/checksums.txt
failed=()
fail() { echo "25-windows.sh: $1" >&2; failed+=("$1"); }

out=$(mktemp -d /tmp/vgademo-windows-check.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  WINEPREFIX="$out/wine" wineserver -k 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT

echo "== building ($build)"
VGADEMO_WINDOWS_JOBS=$jobs packaging/build-windows.sh --build-only >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log" >&2; echo "25-windows.sh: the Windows build failed" >&2; exit 1; }
exe="$root/$build/vgademo.exe"

# The X server first: wine's processes started with the prefix keep the
# display they found.
have_x=false
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  exec 8< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "$!")
  read -r xvfb_pid <&8
  read -r display_number <&8
  export DISPLAY=":$display_number"
  have_x=true
fi
# A wine prefix of this run's own; made once before the timings below.
# Wine maps file names between Windows' UTF-16 and Linux bytes through the
# locale it starts in: a UTF-8 one of the check's own, whatever the caller's
# (without LANG, as a new system's root shell has, 'dätä ü' became
# 'dC$tC$ C<').
export WINEPREFIX="$out/wine" WINEDEBUG=-all LC_ALL=C.UTF-8
wine wineboot --init >/dev/null 2>&1 || true
wineserver -w 2>/dev/null || true
w() { wine "$@"; }

# Waits (up to $3 seconds) until file $1 holds text $2 at least $4 times.
wait_for() {
  local deadline=$((SECONDS + $3)) times=${4:-1}
  while [ $SECONDS -lt "$deadline" ]; do
    [ "$(grep -c -F -- "$2" "$1" 2>/dev/null || true)" -ge "$times" ] && return 0
    sleep 0.1
  done
  return 1
}

echo "== unit tests"
# The unit group: every test not named in tests/CMakeLists.txt as one that
# starts processes, a window or writes recordings.
others=$(awk '/^set\(DEMO_(PROCESS|WINDOW|VIDEO|WHOLE_DEMO_VIDEO)_TESTS/ {on = 1; sub(/^set\(DEMO_[A-Z_]*_TESTS/, "")}
  on {line = $0; done = sub(/\).*$/, "", line); n = split(line, w, /[ \t]+/)
      for (i = 1; i <= n; i++) if (w[i] != "") printf "%s:", w[i]; if (done) on = 0}' tests/CMakeLists.txt)
[ -n "$others" ] || fail "no test groups found in tests/CMakeLists.txt"
if ! w "$build/tests/demo_tests.exe" --gtest_brief=1 --gtest_filter="-${others%:}" >"$out/unit.log" 2>&1; then
  tail -n 40 "$out/unit.log" >&2
  fail "unit tests"
fi
grep -E '^\[  PASSED  \]|^\[  FAILED  \]' "$out/unit.log" | sed 's/^/   /'

echo "== headless run"
t0=$(date +%s%N)
w "$exe" --data data --headless --checksums "$out/sums.txt" >/dev/null
t1=$(date +%s%N)
echo "   $(wc -l <"$out/sums.txt") frames in $(awk -v ns=$((t1 - t0)) 'BEGIN {printf "%.1f", ns / 1e9}') s"
if ! cmp -s "$golden" "$out/sums.txt"; then
  first=$(diff "$golden" "$out/sums.txt" | grep -m1 -E '^[<>] ' || true)
  fail "checksums differ from $golden (first: ${first:-?})"
fi

echo "== exit statuses"
status_of() { set +e; "$@" >"$out/status.out" 2>"$out/status.err"; echo $?; set -e; }
[ "$(status_of w "$exe" --help)" = 0 ] || fail "--help did not exit 0"
for ext in .mp4 .webm .mkv .apng .gif; do
  grep -q -F -- "$ext" "$out/status.out" || fail "--help names no $ext recording"
done
[ "$(status_of w "$exe" --no-such-option)" = 2 ] || fail "a bad option did not exit 2"
mkdir -p "$out/partial"
cp data/* "$out/partial/"
rm "$out/partial/qurak.bmp"
[ "$(status_of w "$exe" --data "$out/partial" --headless --checksums "$out/scratch.txt")" = 1 ] ||
  fail "a missing data file did not exit 1"
if [ "$(wc -l <"$out/status.err")" != 1 ] || ! grep -q "qurak.bmp" "$out/status.err"; then
  fail "a missing data file: not one line naming it: $(cat "$out/status.err")"
fi

# A data folder whose name is not ASCII: found, read and named in UTF-8.
unicode_dir="$out/dätä ü"
mkdir -p "$unicode_dir"
cp data/* "$unicode_dir/"
# The output's name too, through AtomicFile's wide calls.
w "$exe" --data "$unicode_dir" --headless --checksums "$unicode_dir/prüf.txt" --end-at 99 >/dev/null 2>&1 || true
head -n 100 "$golden" | cmp -s - "$unicode_dir/prüf.txt" ||
  fail "a data folder named 'dätä ü' did not play into 'prüf.txt'"
rm "$unicode_dir/plavik.dat"
status_of w "$exe" --data "$unicode_dir" --headless --checksums "$out/scratch.txt" >/dev/null
grep -q -F "plavik.dat' in '" "$out/status.err" && grep -q -F "dätä ü" "$out/status.err" ||
  fail "the error for a non-ASCII data folder does not name it: $(cat "$out/status.err")"

echo "== window (Xvfb, wine)"
if $have_x; then
  mkdir -p "$out/window" "$out/ref"
  w "$exe" --data "$root/data" --frames "$out/ref" --only 1300,1301,4400 >/dev/null
  window_id() { xdotool search --name '^vgademo' 2>/dev/null | head -n 1; }
  press() { xdotool key --window "$(window_id)" "$1" 2>/dev/null; }  # (its focus query warns on Xvfb)
  # Paused, the title names the scene's frame ("vgademo - swarm 1300/4400 -
  # paused"); standard error, a file here, has no status line.
  timeline=$(w "$exe" --timeline | tr -d '\r')
  scene_frame() {
    awk -v f="$1" '$1 != "total" && f >= $2 && f < $2 + $3 {printf "%s %d/%d", $1, f - $2 + $4, $3}' <<<"$timeline"
  }
  wait_paused() {  # frame, seconds
    local deadline=$((SECONDS + $2)) want id title
    want="$(scene_frame "$1") "
    while [ $SECONDS -lt "$deadline" ]; do
      id=$(window_id)
      title=$([ -n "$id" ] && xdotool getwindowname "$id" 2>/dev/null || true)
      case "$title" in *"$want"*paused*) return 0 ;; esac
      sleep 0.1
    done
    return 1
  }
  (cd "$out/window" && wine "$exe" --data "$root/data" --start-at 1290 --pause-at 1300 \
     >"$out/window/out.txt" 2>"$out/window/err.txt"; echo "$?" >"$out/window/status") &
  player=$!
  err="$out/window/err.txt"
  if ! wait_paused 1300 120; then
    fail "window: never paused at frame 1300: $(cat "$err")"
  else
    saved() {  # F12, then the saved file against the headless frame
      local frame; frame=$(printf '%05d' "$1")
      press F12
      if ! wait_for "$err" "saved frame $1 to" 30; then
        fail "window: F12 at frame $1 saved nothing: $(tail -n 3 "$err")"
      elif ! cmp -s "$out/window/demo-frame-$frame.png" "$out/ref/frame-$frame.png"; then
        fail "window: F12 at frame $1 differs from the headless frame"
      fi
    }
    saved 1300
    press period
    wait_paused 1301 30 || fail "window: . did not step to frame 1301"
    saved 1301
    press comma
    wait_paused 1300 30 || fail "window: , did not step back to frame 1300"
    press Prior
    wait_paused 4400 30 || fail "window: Page Up did not go to the next scene (frame 4400)"
    saved 4400
    press Escape
    wait "$player" || true
    wait_for "$out/window/status" "" 30 && [ "$(cat "$out/window/status")" = 0 ] ||
      fail "window: Escape did not end the program with status 0"
    echo "   paused, saved, stepped, sought and quit"
  fi
else
  echo "   skipped: no Xvfb or xdotool"
fi

echo "== recordings"
if command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null; then
  first=1290 last=1309 count=20
  mkdir -p "$out/rec" "$out/recref"
  echo "an older file" >"$out/rec/range.mkv"  # replaced whole by the recording
  w "$exe" --data data --frames "$out/recref" --only "$first-$last" >/dev/null
  ffmpeg -v error -start_number "$first" -i "$out/recref/frame-%05d.png" -f rawvideo -pix_fmt rgb24 "$out/recref.rgb"
  for ext in mkv apng mp4 webm gif; do
    file="$out/rec/range.$ext"
    # Clips are 640x480 by default; at 320x200 the APNG keeps the raw pixels.
    size_option=()
    [ "$ext" = apng ] && size_option=(--record-size 320x200)
    if ! w "$exe" --data data --record "$file" "${size_option[@]}" --start-at "$first" --end-at "$last" \
         >/dev/null 2>"$out/rec/$ext.err"; then
      fail "recording .$ext failed: $(cat "$out/rec/$ext.err")"
      continue
    fi
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file")
    case $ext in
      mkv|apng)
        ffmpeg -v error -i "$file" -f rawvideo -pix_fmt rgb24 "$out/rec/$ext.rgb"
        if cmp -s "$out/recref.rgb" "$out/rec/$ext.rgb"; then
          echo "   .$ext: $frames frames, equal to the headless ones"
        else
          fail "recording .$ext does not decode to the headless frames"
        fi ;;
      mp4|webm)
        [ "$frames" = "$count" ] || fail "recording .$ext has $frames frames, not $count"
        echo "   .$ext: $frames frames" ;;
      gif)
        if [ -x build/vgademo ] && build/vgademo --help | grep -F .gif >/dev/null; then  # (all read: no SIGPIPE)
          build/vgademo --data data --record "$out/rec/linux.gif" --start-at "$first" --end-at "$last" >/dev/null 2>&1
          want=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out/rec/linux.gif")
          [ "$frames" = "$want" ] || fail "recording .gif has $frames frames, the Linux build's $want"
          echo "   .gif: $frames frames, as the Linux build's"
        else
          echo "   .gif: $frames frames (skipped: no Linux build with video export in build/ to compare with)"
        fi ;;
    esac
  done
else
  echo "   skipped: no ffmpeg to decode the recordings"
fi

echo "== picture converter"
picture="$root/$build/tools/vgademo-picture.exe"
if [ -x "$picture" ] || [ -f "$picture" ]; then
  convert "$root/data/qurak.bmp" -resize 640x480 -quality 90 "$out/picture.jpg"
  if ! w "$picture" "$out/picture.jpg" "$out/picture.bmp" >"$out/picture.log" 2>&1; then
    fail "vgademo-picture.exe failed: $(cat "$out/picture.log")"
  else
    size=$(identify -format '%wx%h' "$out/picture.bmp" 2>/dev/null || true)
    bytes=$(stat -c %s "$out/picture.bmp")
    want=$(stat -c %s data/qurak.bmp)
    [ "$size" = 320x200 ] && [ "$bytes" = "$want" ] ||
      fail "vgademo-picture.exe wrote a $size picture of $bytes bytes (a picture file is 320x200, $want bytes)"
    # The picture file plays: the lens scene's first frame with it.
    mkdir -p "$out/withpicture"
    cp data/kelvine.dat data/plavik.dat "$out/withpicture/"
    cp "$out/picture.bmp" "$out/withpicture/qurak.bmp"
    w "$exe" --data "$out/withpicture" --headless --checksums "$out/scratch.txt" --start-at 5425 --end-at 5430 >/dev/null 2>&1 ||
      fail "the demo does not play the converted picture"
    echo "   a JPEG into a $size picture file that the lens scene plays"
  fi
else
  echo "   skipped: this build has no vgademo-picture.exe"
fi

echo "== data maker"
maker="$root/$build/tools/vgademo-make.exe"
if [ -f "$maker" ]; then
  # Without options it writes the built-in data files, byte for byte, into a
  # folder that appears whole; a second run without --force leaves it.
  if ! w "$maker" "$out/made" >"$out/make.log" 2>&1; then
    fail "vgademo-make.exe failed: $(cat "$out/make.log")"
  else
    for name in plavik.dat kelvine.dat qurak.bmp; do
      cmp -s "data/$name" "$out/made/$name" || fail "vgademo-make.exe wrote another $name"
    done
    [ "$(status_of w "$maker" "$out/made")" = 1 ] && grep -q -F -- "--force" "$out/status.err" ||
      fail "vgademo-make.exe over an existing folder without --force: $(cat "$out/status.err")"
    echo "   the built-in data folder, byte for byte; an existing one kept"
  fi
else
  echo "   skipped: this build has no vgademo-make.exe"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "25-windows.sh: failed: ${#failed[@]} part(s)" >&2
  exit 1
fi
echo "the Windows build passes under wine"
