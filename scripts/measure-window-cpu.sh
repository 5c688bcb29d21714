#!/usr/bin/env bash
# Measures the CPU share of the window player: the whole demo played in
# real time in five windows (the default, fullscreen, 1:1, the default
# with --crt, and the default minimized: unmapped once it shows, as a
# window manager unmaps the windows it minimizes), each on its own virtual
# X server (Xvfb,
# 1920x1080, software rendering), and the process's user + system time over
# its wall time. The runs go one after another (101.4 s each, plus
# the start): run at once, with their X servers, they slow each other down
# and each shows up to several times its CPU share alone.
# Usage: scripts/measure-window-cpu.sh [VGADEMO] [EXTRA OPTION...]
# (default build/vgademo; extra options such as --end-at 1000 go to each run)
# Each X server takes the first display number from VGADEMO_DISPLAY_FROM
# (default 300) that no other server holds, and the script names it.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/vgademo}
shift || true
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "measure-window-cpu.sh: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d)
xservers=()
cleanup() {
  for pid in "${xservers[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# True when an X server holds display number $1: its lock file, its socket
# file, or its abstract socket, which a server in another mount namespace
# (a chroot with its own /tmp) holds without either file showing here.
display_taken() {
  [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] ||
    grep -q -E "[[:space:]]@/tmp/\.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}

# An Xvfb on a display that no other server holds; sets $display. Xvfb
# writes the number to the pipe once it is ready, and exits without writing
# when another server took the number meanwhile: then the next is tried.
start_x() {
  local fifo="$work/displayfd.$1" number=${VGADEMO_DISPLAY_FROM:-300} ready
  mkfifo "$fifo"
  while :; do
    while display_taken "$number"; do number=$((number + 1)); done
    Xvfb ":$number" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xservers+=($!)
    ready=""
    read -r ready <"$fifo" || true
    [ "$ready" = "$number" ] && break
    number=$((number + 1))
  done
  display=":$number"
  echo "measure-window-cpu.sh: ${names[$1]} run on X display $display" >&2
}

names=("default window" "fullscreen" "320x200 1:1" "--crt" "minimized")
options=("" "--fullscreen" "--integer-scale --square-pixels --scale 1" "--crt" "")
for i in "${!names[@]}"; do
  start_x "$i"
  (
    export DISPLAY=$display
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER XAUTHORITY
    # Once the credit line is out the run is over: a key ends the text
    # screen that the window shows then. (A run cut short by --end-at
    # prints none and shows no text screen.)
    (
      while [ ! -s "$work/out.$i" ] && [ ! -e "$work/done.$i" ]; do sleep 0.2; done
      [ -e "$work/done.$i" ] || xdotool search --name '^vgademo' key --window %1 Escape >/dev/null 2>&1 || true
    ) &
    if [ "${names[$i]}" = minimized ]; then
      timeout 60 xdotool search --sync --name '^vgademo' windowunmap --sync >/dev/null 2>&1 &
    fi
    TIMEFORMAT='%R %U %S'
    # --no-remember: each window at its usual size, not one a run before left.
    # shellcheck disable=SC2086
    { time "$binary" --data data --stats --no-remember ${options[$i]} "$@" >"$work/out.$i" 2>"$work/err.$i"; } 2>"$work/time.$i"
    touch "$work/done.$i"
    wait
  ) &
  wait $!
done

printf '%-16s %10s %10s %8s  %s\n' window "wall s" "CPU s" "CPU %" "window size"
for i in "${!names[@]}"; do
  read -r wall user sys <"$work/time.$i"
  size=$(grep -o 'window [0-9]*x[0-9]*' "$work/err.$i" | head -1 || true)
  awk -v n="${names[$i]}" -v w="$wall" -v u="$user" -v s="$sys" -v z="$size" \
    'BEGIN { printf "%-16s %10.2f %10.2f %7.1f%%  %s\n", n, w, u + s, 100 * (u + s) / w, z }'
  grep -h 'vgademo: stats: frames presented' "$work/err.$i" | sed 's/^/    /' || true
done
