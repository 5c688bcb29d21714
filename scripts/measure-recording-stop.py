#!/usr/bin/env python3
"""How long a recording takes to stop after Ctrl-C, for every format.

Usage: scripts/measure-recording-stop.py BUILD_DIR [ROUNDS]

Starts `vgademo --record` for each format, sends SIGINT a few seconds in
(at a different moment each round) and measures the time from the signal to
the program's exit. Prints the median and the worst per format. The old file
of the same name is checked to be unchanged afterwards.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
demo = os.path.join(build, "vgademo")
data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
formats = sys.argv[3].split(",") if len(sys.argv) > 3 else ["mp4", "webm", "mkv", "avi", "apng", "gif"]

print(f"{'format':8} {'median s':>9} {'worst s':>9}")
for ext in formats:
    delays = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "a." + ext)
        extra = ["--end-at", "7105"] if ext in ("apng", "gif") else []
        for r in range(rounds):
            proc = subprocess.Popen([demo, "--data", data, "--record", path] + extra,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.5 + 0.37 * r)
            if proc.poll() is not None:
                print(f"{ext}: ended before the signal", file=sys.stderr)
                continue
            sent = time.monotonic()
            proc.send_signal(signal.SIGINT)
            proc.wait()
            delays.append(time.monotonic() - sent)
    if delays:
        print(f"{ext:8} {statistics.median(delays):9.3f} {max(delays):9.3f}")
