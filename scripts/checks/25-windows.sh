#!/usr/bin/env bash
# The 64-bit Windows build under wine: builds the zip (the libraries from
# scripts/windows-deps.sh, cached), unpacks it into a folder named
# "Jörg Ä/Démo 1" and runs the programs from there:
#   - the unit tests built for Windows (the ctest group "unit", from the
#     build folder): among them the timeline's thumbnails made by
#     vgademo.exe --unseen-worker, each its exact frame; and the worker's
#     clip, which decodes to its frames, and a worker whose player hangs up
#     stopping by itself, leaving nothing, while another goes on;
#   - the whole demo headless: every checksum line equal to
#     tests/golden/checksums.txt;
#   - vgademo.com, the console companion: --help (naming every recording
#     format) and --version exit 0 with their text, a bad option 2, a
#     missing data file 1 with one line naming it; a copy of the program
#     beside no data names the folders it looked in (no fallback to the
#     build machine's source tree);
#   - started with no console (start /wait), vgademo.exe shows a failed
#     run's error in a message box and exits 1;
#   - every program with ASCII, Latin-1, Cyrillic and CJK names: the data
#     folder, the checksum file, a short file's warning, the picture
#     converter's input and output, the data maker's picture and folder;
#   - the window on a private Xvfb, paused at frame 1300: F12 saves the
#     same PNG as the headless --frames run, Ctrl+s the view into a
#     non-ASCII folder, C a clip of the 5 s up to it that decodes to the
#     headless frames 951-1300, the keys step (. ,), seek to the next scene
#     (Page Up) and quit (Escape, exit status 0), every thumbnail of the
#     timeline made by then (--stats); a picture given alone (as one
#     dropped onto vgademo.exe) plays in the window, its temporary folder
#     gone after;
#   - the JSON IPC on a named pipe (\\.\pipe\vgademo-test-PID): the
#     player paused at frame 100 (SDL's offscreen video), driven by
#     tests/ipc_pipe_client.cpp as mpv's clients drive it, over two
#     connections one after the other, the second quitting it (status 0);
#   - a short range recorded in each format (the .mkv over an older file):
#     .mkv and .apng decode to the headless frames pixel for pixel, .mp4 and
#     .webm to one picture per frame, .gif to as many pictures as the Linux
#     build's (when build/ has one with video export), decoded by Debian's
#     ffmpeg;
#   - vgademo-picture.exe turns a JPEG into a 320 x 200 picture file;
#   - vgademo-make.exe writes the built-in data folder byte for byte;
#   - packaged again, the zip is the same, byte for byte.
# wine maps names through the caller's locale: it runs with LC_ALL=C.UTF-8.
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

echo "== building ($build) and unpacking the zip"
VGADEMO_WINDOWS_JOBS=$jobs packaging/build-windows.sh >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log" >&2; echo "25-windows.sh: the Windows build failed" >&2; exit 1; }
if grep -E "CMake Warning|libdeflate not found|not used by the project" "$out/build.log" >&2; then
  fail "the build warns"
fi
zip_file=$(ls "$build"/vgademo-*-win64.zip)
app_parent="$out/Jörg Ä/Démo 1"
mkdir -p "$app_parent"
unzip -q "$zip_file" -d "$app_parent"
app=$(ls -d "$app_parent"/vgademo-*-win64)
exe="$app/vgademo.exe"
com="$app/vgademo.com"
for name in vgademo.exe vgademo.com vgademo-picture.exe vgademo-make.exe README.txt \
            licences/vgademo.txt licences/giflib.txt licences/GPL-2.txt licences/Apache-2.0.txt; do
  [ -f "$app/$name" ] || fail "the zip has no $name"
done
ls "$app"/source/vgademo-*.tar.gz >/dev/null 2>&1 || fail "the zip has no source of vgademo"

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
    local count
    count=$(grep -c -F -- "$2" "$1" 2>/dev/null) || true
    [ "${count:-0}" -ge "$times" ] && return 0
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
# The unseen runs' worker writing clips (recordings: not in the unit group).
if ! w "$build/tests/demo_tests.exe" --gtest_brief=1 --gtest_filter='UnseenWorker.*' >"$out/worker.log" 2>&1 ||
   ! grep -q '^\[  PASSED  \] [1-9]' "$out/worker.log"; then
  tail -n 40 "$out/worker.log" >&2
  fail "the unseen runs' worker (UnseenWorker.*)"
fi
grep -E '^\[  PASSED  \]|^\[  FAILED  \]' "$out/worker.log" | sed 's/^/   the worker: /'

echo "== headless run"
t0=$(date +%s%N)
w "$exe" --data data --headless --checksums "$out/sums.txt" >/dev/null
t1=$(date +%s%N)
echo "   $(wc -l <"$out/sums.txt") frames in $(awk -v ns=$((t1 - t0)) 'BEGIN {printf "%.1f", ns / 1e9}') s"
if ! cmp -s "$golden" "$out/sums.txt"; then
  first=$(diff "$golden" "$out/sums.txt" | grep -m1 -E '^[<>] ' || true)
  fail "checksums differ from $golden (first: ${first:-?})"
fi

echo "== exit statuses (vgademo.com)"
status_of() { set +e; "$@" >"$out/status.out" 2>"$out/status.err"; echo $?; set -e; }
# In a console vgademo.com runs the GUI program and gives its output and status.
[ "$(status_of w "$com" --help)" = 0 ] || fail "vgademo.com --help did not exit 0"
for ext in .mp4 .webm .mkv .apng .gif; do
  grep -q -F -- "$ext" "$out/status.out" || fail "--help names no $ext recording"
done
[ "$(status_of w "$com" --version)" = 0 ] && grep -q '^vgademo [0-9]' "$out/status.out" ||
  fail "vgademo.com --version: $(cat "$out/status.out" "$out/status.err")"
[ "$(status_of w "$com" --no-such-option)" = 2 ] && [ "$(wc -l <"$out/status.err")" = 1 ] ||
  fail "vgademo.com: a bad option did not exit 2 with one line: $(cat "$out/status.err")"
mkdir -p "$out/partial"
cp data/* "$out/partial/"
rm "$out/partial/qurak.bmp"
[ "$(status_of w "$com" --data "$out/partial" --headless --checksums "$out/scratch.txt")" = 1 ] ||
  fail "a missing data file did not exit 1"
if [ "$(wc -l <"$out/status.err")" != 1 ] || ! grep -q "qurak.bmp" "$out/status.err"; then
  fail "a missing data file: not one line naming it: $(cat "$out/status.err")"
fi
# A copy of the programs without the data, started elsewhere: the folders
# looked in, as Windows writes them, and nothing from this source tree.
mkdir -p "$out/nodata"
cp "$exe" "$com" "$out/nodata/"
status=$(cd "$out" && status_of w "$out/nodata/vgademo.com" --headless --end-at 9)
want_dir=$(winepath -w "$out/nodata" 2>/dev/null | tr -d '\r')
[ "$status" = 1 ] && grep -q -F "no data files" "$out/status.err" && grep -q -F "$want_dir" "$out/status.err" &&
  ! grep -q -F "$root" "$out/status.err" ||
  fail "a program beside no data: status $status, $(cat "$out/status.err")"
# The checkout's own paths, not the bare folder name: a short checkout path
# such as the CI root's /src stands in the libraries' own file names too.
for ours in data/ host/ run/ displays/ platform/ core/ scenes/ demo/ datamaker/ tools/; do
  grep -a -q -F "$root/$ours" "$app/vgademo.exe" && fail "vgademo.exe holds this machine's source path ($root/$ours)"
done
grep -a -q -P "\Q$root/data\E\x00" "$app/vgademo.exe" && fail "vgademo.exe holds this machine's data folder ($root/data)"

echo "== names: ASCII, Latin-1, Cyrillic, CJK"
convert "$root/data/qurak.bmp" -resize 640x480 -quality 90 "$out/picture.jpg"
for label in ascii latin1 cyrillic cjk; do
  case $label in
    ascii) name="plain data" ;;
    latin1) name="Jörg Ä ü" ;;
    cyrillic) name="Демо" ;;
    cjk) name="漢字 デモ" ;;
  esac
  dir="$out/names/$name"
  mkdir -p "$dir/data"
  cp data/* "$dir/data/"
  # The data folder and the output file.
  w "$com" --data "$dir/data" --headless --checksums "$dir/$name.txt" --end-at 99 >/dev/null 2>&1 || true
  head -n 100 "$golden" | cmp -s - "$dir/$name.txt" ||
    fail "$label: a data folder '$name/data' did not play into '$name.txt'"
  # A short data file: the warning, naming the folder.
  head -c 1000 data/plavik.dat >"$dir/data/plavik.dat"
  status_of w "$com" --data "$dir/data" --headless --checksums "$out/scratch.txt" --end-at 9 >/dev/null
  grep -q -F "plavik.dat' in '" "$out/status.err" && grep -q -F "$name" "$out/status.err" && grep -q short "$out/status.err" ||
    fail "$label: no warning of a short file in '$name': $(cat "$out/status.err")"
  # A missing one: the error, naming the folder.
  rm "$dir/data/plavik.dat"
  status_of w "$com" --data "$dir/data" --headless --checksums "$out/scratch.txt" >/dev/null
  grep -q -F "plavik.dat' in '" "$out/status.err" && grep -q -F "$name" "$out/status.err" ||
    fail "$label: the error for a data folder '$name' does not name it: $(cat "$out/status.err")"
  # The converter: input and output names.
  cp "$out/picture.jpg" "$dir/$name.jpg"
  if [ "$(status_of w "$app/vgademo-picture.exe" "$dir/$name.jpg" "$dir/$name.bmp")" != 0 ] ||
     [ "$(identify -format '%wx%h' "$dir/$name.bmp" 2>/dev/null)" != 320x200 ]; then
    fail "$label: vgademo-picture.exe '$name.jpg' '$name.bmp': $(cat "$out/status.err")"
  fi
  # The maker: its picture, its folder, and words in Latin-1 letters.
  if [ "$(status_of w "$app/vgademo-make.exe" --words "HÉLLO WÖRLD" --picture "$dir/$name.jpg" "$dir/$name made")" != 0 ] ||
     ! cmp -s "$dir/$name.bmp" "$dir/$name made/qurak.bmp"; then
    fail "$label: vgademo-make.exe into '$name made': $(cat "$out/status.err")"
  fi
done
echo "   $(find "$out/names" -mindepth 1 -maxdepth 1 | wc -l) names through vgademo.com, vgademo-picture.exe and vgademo-make.exe"

echo "== no console (start /wait): a message box"
if $have_x; then
  (cd "$out" && set +e && wine start /wait /unix "$exe" \
     --data "$(winepath -w "$out/partial" | tr -d '\r')" --headless >/dev/null 2>&1
   echo "$?" >"$out/box.status") &
  box=""
  for _ in $(seq 300); do
    box=$(xdotool search --name '^vgademo$' 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  if [ -z "$box" ]; then
    fail "vgademo.exe started with no console showed no message box"
  else
    # Its OK button, by a real key press (wine takes no sent events there),
    # again while the box is there (one pressed as it opens is lost).
    for _ in $(seq 30); do
      [ -s "$out/box.status" ] && break
      if xdotool search --name '^vgademo$' >/dev/null 2>&1; then
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key Return 2>/dev/null || true
      fi
      sleep 1
    done
    if wait_for "$out/box.status" "" 30 && [ "$(cat "$out/box.status")" = 1 ]; then
      echo "   a message box, exit status 1"
    else
      fail "vgademo.exe with a missing file in a message box: exit status $(cat "$out/box.status" 2>/dev/null)"
    fi
  fi
else
  echo "   skipped: no Xvfb or xdotool"
fi

echo "== window (Xvfb, wine)"
if $have_x; then
  # The player's folder has a non-ASCII name: Ctrl+s writes the view there.
  win_dir="$out/window Ж ü"
  mkdir -p "$win_dir" "$out/ref"
  w "$exe" --data "$root/data" --frames "$out/ref" --only 1300,1301,4400 >/dev/null
  w "$exe" --data "$root/data" --frames "$out/clipref" --only 951-1300 >/dev/null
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
  (cd "$win_dir" && wine "$exe" --data "$root/data" --start-at 1290 --pause-at 1300 --stats --clip-format mkv \
     >"$win_dir/out.txt" 2>"$win_dir/err.txt"; echo "$?" >"$win_dir/status") &
  player=$!
  err="$win_dir/err.txt"
  if ! wait_paused 1300 120; then
    fail "window: never paused at frame 1300: $(cat "$err")"
  else
    saved() {  # F12, then the saved file against the headless frame
      local frame; frame=$(printf '%05d' "$1")
      press F12
      if ! wait_for "$err" "saved frame $1 to" 30; then
        fail "window: F12 at frame $1 saved nothing: $(tail -n 3 "$err")"
      elif ! cmp -s "$win_dir/demo-frame-$frame.png" "$out/ref/frame-$frame.png"; then
        fail "window: F12 at frame $1 differs from the headless frame"
      fi
    }
    saved 1300
    press ctrl+s
    wait_for "$err" "saved the view of frame 1300" 30 && ls "$win_dir"/*.png | grep -v -q demo-frame- ||
      fail "window: Ctrl+s saved no view in '$win_dir': $(tail -n 3 "$err")"
    # C: the 5 s up to the frame shown, by the recording display in a
    # worker (vgademo.exe --unseen-worker), lossless here (--clip-format).
    press shift+c
    clip="$win_dir/demo-clip-00951-01300.mkv"
    if ! wait_for "$err" "saved clip" 120; then
      fail "window: C saved no clip: $(tail -n 3 "$err")"
    elif ! command -v ffmpeg >/dev/null; then
      echo "   the clip: skipped: no ffmpeg to decode it"
    else
      ffmpeg -v error -i "$clip" -f rawvideo -pix_fmt rgb24 "$out/clip.rgb"
      ffmpeg -v error -start_number 951 -i "$out/clipref/frame-%05d.png" -f rawvideo -pix_fmt rgb24 "$out/clipref.rgb"
      if [ -s "$out/clip.rgb" ] && cmp -s "$out/clip.rgb" "$out/clipref.rgb"; then
        echo "   C: a clip of frames 951-1300, equal to the headless ones"
      else
        fail "window: the clip does not decode to the headless frames 951-1300"
      fi
    fi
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
    wait_for "$win_dir/status" "" 30 && [ "$(cat "$win_dir/status")" = 0 ] ||
      fail "window: Escape did not end the program with status 0"
    # "thumbnails N of N, the first after ... ms": all made by a worker.
    thumbnails=$(grep -o 'stats: thumbnails [0-9]* of [0-9]*' "$err" || true)
    read -r made wanted <<<"$(awk '{print $3, $5}' <<<"$thumbnails")"
    [ -n "$made" ] && [ "$made" -gt 0 ] && [ "$made" = "$wanted" ] ||
      fail "window: not every thumbnail of the timeline was made: ${thumbnails:-no stats line}"
    echo "   paused, saved (F12, Ctrl+s, C), stepped, sought and quit; ${thumbnails#stats: }"
  fi
  # A picture given alone, as Windows passes one dropped onto vgademo.exe:
  # played in the window from a temporary folder made by vgademo-make.exe,
  # which is gone after.
  temp_dir=$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')" 2>/dev/null)  || true
  (cd "$out" && set +e && wine "$exe" "$out/names/Демо/Демо.jpg" >"$out/drop.out" 2>"$out/drop.err"; echo "$?" >"$out/drop.status") &
  dropped=false
  for _ in $(seq 600); do
    case "$(xdotool getwindowname "$(window_id)" 2>/dev/null)" in vgademo*swarm*) dropped=true; break ;; esac
    sleep 0.1
  done
  if ! $dropped; then
    fail "a picture given alone did not play in the window: $(cat "$out/drop.err")"
  else
    ls -d "$temp_dir"/vgademo-dropped-* >/dev/null 2>&1 || fail "a dropped picture: no temporary data folder in $temp_dir"
    press q
  fi
  wait_for "$out/drop.status" "" 30 && [ "$(cat "$out/drop.status")" = 0 ] ||
    fail "a dropped picture: exit status $(cat "$out/drop.status" 2>/dev/null), $(cat "$out/drop.err")"
  ! ls -d "$temp_dir"/vgademo-dropped-* >/dev/null 2>&1 || fail "a dropped picture's temporary folder is left in $temp_dir"
  $dropped && echo "   a picture given alone plays, its temporary folder removed after"
else
  echo "   skipped: no Xvfb or xdotool"
fi

echo "== JSON IPC (a named pipe)"
client="$build/tests/ipc_pipe_client.exe"
if [ -f "$client" ]; then
  pipe='\\.\pipe\vgademo-test-'$$
  mkdir -p "$out/ipc"
  (cd "$out/ipc" && set +e && SDL_VIDEODRIVER=offscreen wine "$exe" --data "$root/data" --no-remember --pause-at 100 \
     --input-ipc-server="$pipe" >"$out/ipc/out.txt" 2>"$out/ipc/err.txt"; echo "$?" >"$out/ipc/status") &
  if timeout 300 wine "$client" "$pipe" >"$out/ipc/client.txt" 2>&1; then
    sed 's/^/   /' "$out/ipc/client.txt"
  else
    fail "the IPC's client: $(cat "$out/ipc/client.txt") (the player: $(tail -n 3 "$out/ipc/err.txt"))"
  fi
  wait_for "$out/ipc/status" "" 60 && [ "$(cat "$out/ipc/status")" = 0 ] ||
    fail "the player did not quit with status 0 through the IPC: $(tail -n 3 "$out/ipc/err.txt")"
else
  fail "the build has no $client"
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
picture="$app/vgademo-picture.exe"
if [ -x "$picture" ] || [ -f "$picture" ]; then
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
maker="$app/vgademo-make.exe"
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

echo "== the zip again"
# Packaged again from the same build, the zip is the same, byte for byte
# (a clean build of one commit too: docs/MEASUREMENTS.md).
cp "$zip_file" "$out/first.zip"
VGADEMO_WINDOWS_JOBS=$jobs packaging/build-windows.sh >"$out/build2.log" 2>&1 || fail "packaging again failed"
if cmp -s "$out/first.zip" "$zip_file"; then
  echo "   the same $(stat -c %s "$zip_file") bytes"
else
  fail "packaged twice, the zip differs: $(diff <(unzip -v "$out/first.zip" | awk '{print $7, $8}') \
                                                <(unzip -v "$zip_file" | awk '{print $7, $8}') | grep '^[<>]' | head -n 4 | tr '\n' ' ')"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "25-windows.sh: failed: ${#failed[@]} part(s)" >&2
  exit 1
fi
echo "the Windows build passes under wine"
