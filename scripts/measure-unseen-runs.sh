#!/usr/bin/env bash
# Measures the window's unseen runs: the timeline's thumbnails (three runs
# of --start-at 1000 --end-at 1500 --stats in the default window on a
# 1280x1024 Xvfb: the first after, all after, and how long their start held
# the main loop) and clip-to-file (three clips of each format, the player
# paused at frame 1300 with SDL's offscreen video, asked through the JSON
# IPC; the time the player prints from the request to the saved file, for
# the 350 frames = 4.994 s of play).
# Usage: scripts/measure-unseen-runs.sh [VGADEMO...]   (default build/vgademo;
#        several: each in turn, for a before/after)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
[ $# -gt 0 ] || set -- build/vgademo
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "measure-unseen-runs.sh: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
exec 8< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "$!")
read -r xvfb <&8
read -r display <&8

for program in "$@"; do
  echo "== $program: thumbnails"
  for _ in 1 2 3; do
    env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=":$display" XDG_STATE_HOME="$work/state" \
      "$program" --data "$root/data" --no-remember --stats --start-at 1000 --end-at 1500 2>&1 >/dev/null |
      grep -o -E 'window [0-9]+x[0-9]+|thumbnails .*' | paste -s -d ' '
  done
  echo "== $program: clips of frames 951-1300"
  python3 - "$program" "$root/data" "$work" <<'EOF'
import json, os, socket, subprocess, sys, tempfile, time
program, data, work = sys.argv[1:4]
for ext in ["gif", "mkv", "mp4", "webm", "apng", "avi"]:
    for run in range(3):
        folder = tempfile.mkdtemp(prefix=f"clip-{ext}-", dir=work)
        path = os.path.join(folder, "s")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", XDG_STATE_HOME=folder)
        player = subprocess.Popen([program, "--data", data, "--no-remember", "--pause-at", "1300",
                                   "--input-ipc-server=" + path], cwd=folder, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for _ in range(3000):
            try:
                connection = socket.socket(socket.AF_UNIX)
                connection.connect(path)
                break
            except OSError:
                time.sleep(0.01)
        lines = connection.makefile("rw")
        def command(words):
            lines.write(json.dumps({"command": words}) + "\n")
            lines.flush()
            while True:
                message = json.loads(lines.readline())
                if "event" not in message:
                    return message
        while not (command(["get_property", "pause"]).get("data") is True and
                   command(["get_property", "estimated-frame-number"]).get("data") == 1300):
            time.sleep(0.01)
        clip = os.path.join(folder, "clip." + ext)
        command(["clip-to-file", clip])
        err = b""
        while b"saved clip" not in err and b"cannot save" not in err:
            err += player.stderr.read1(4096)
        command(["quit"])
        err += player.stderr.read()
        player.wait()
        said = [l for l in err.decode().splitlines() if "saved clip" in l or "cannot save" in l][0]
        seconds = float(said.rsplit("(", 1)[1].split()[0])
        print(f"{ext}: {seconds:.2f} s, {4.994 / seconds:.1f}x real time, {os.path.getsize(clip) / 1e6:.1f} MB")
EOF
done
