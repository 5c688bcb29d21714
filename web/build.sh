#!/usr/bin/env bash
# Builds the WebAssembly page into build-web/ (or the directory given) with
# emscripten. Serve that directory and open index.html, e.g.
#   node web/serve.mjs build-web 8000   ->   http://127.0.0.1:8000/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web}
# Debian's emscripten runs its JavaScript optimiser with Node.js and needs
# Debian's acorn modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S "$root/web" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out"
