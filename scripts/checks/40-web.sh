#!/usr/bin/env bash
# The WebAssembly page in a real browser: builds the page into build-web/
# with emscripten and the native demo into build-webnative/, then drives
# Debian's chromium headless (playwright-core) to check that the page gives
# the native checksum lines and shows the native picture of a paused frame.
# Installs emscripten, node-acorn, chromium and playwright-core when missing.
# Bounded: the browser test stops after 10 minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh web
if [ ! -f web/node_modules/playwright-core/package.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi

jobs=$(nproc)
cmake -S . -B build-webnative -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF >/dev/null
cmake --build build-webnative -j "$jobs" --target vgademo
web/build.sh build-web

timeout 600 node web/test/browser_test.mjs --site build-web-site --native build-webnative/vgademo \
  --data "${DEMO_DATA:-data}"
