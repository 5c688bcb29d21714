#!/bin/sh
# Records the whole demo in each format given (default: every format) and
# prints one table row per format: wall time, CPU time (user + system),
# peak memory (RSS) and file size, as GNU time reports them.
# Usage: scripts/measure-recordings.sh BUILD_DIR OUT_DIR [FILE...]
#   FILE: demo.mp4, demo.webm, demo.mkv, demo.avi, demo.apng, demo.gif, or
#   any name with --record options after a colon: "wide.mp4:--record-size 3840x2160"
set -eu
build=${1:?build directory}
out=${2:?output directory}
shift 2
[ $# -gt 0 ] || set -- demo.mp4 demo.webm demo.mkv demo.avi demo.apng demo.gif
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
echo "| file | options | wall s | CPU s | peak MB | size MB |"
echo "|---|---|---:|---:|---:|---:|"
for entry in "$@"; do
    name=${entry%%:*}
    options=""
    [ "$name" = "$entry" ] || options=${entry#*:}
    case "$name" in *.gif|*.apng) options="$options --end-at 7105" ;; esac
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %U %S %M" -o "$out/time.txt" \
        "$build/vgademo" --data "$here/data" --record "$out/$name" $options >/dev/null 2>"$out/err.txt" || {
        echo "| $name | $options | failed: $(tail -1 "$out/err.txt") |"; continue; }
    read -r wall user sys rss <"$out/time.txt"
    size=$(stat -c %s "$out/$name")
    awk -v n="$name" -v o="$options" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v b="$size" \
        'BEGIN { printf "| %s | %s | %.1f | %.1f | %.0f | %.1f |\n", n, o, w, u + s, r / 1024, b / 1e6 }'
    rm -f "$out/$name"
done
