#!/usr/bin/env bash
# The WebAssembly page in a real browser: builds the page into build-web/
# with emscripten and the native demo into build-webnative/, then drives
# Debian's chromium headless (playwright-core) to check that the page gives
# the native checksum lines and shows the native picture of a paused frame,
# that seeks by real input (drags, key storms) end on the native frames, and
# that a user's dropped files and typed words play as the native program
# plays the data folder the page saves, and that the study view reports the
# native frame's pixels and state.
# Installs emscripten, node-acorn, chromium, npm and playwright-core when
# missing; runs on Debian 12's Node.js 18 as on Node.js 20.
# Bounded: the browser test stops after 10 minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh web
# The browser's language and time zone are the check's own, whatever the
# caller's (chromium takes them from the locale and TZ).
export LC_ALL=C.UTF-8 TZ=UTC
# playwright-core as web/package-lock.json pins it (again when another
# version is there from an older checkout).
pinned=$(node -p 'require("./web/package-lock.json").packages["node_modules/playwright-core"].version')
installed=$(node -p 'require("./web/node_modules/playwright-core/package.json").version' 2>/dev/null || true)
if [ "$installed" != "$pinned" ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
echo "node $(node --version), npm $(npm --version), playwright-core $pinned, $(chromium --version 2>/dev/null)"

. scripts/lib/build-options.sh
# The native reference: the test command's main build when it passed
# (VGADEMO_NATIVE; every build gives the same frames, 15-compilers.sh checks
# that), else a Release build of the program alone.
native=${VGADEMO_NATIVE:-}
if [ -z "$native" ] || [ ! -x "$native" ]; then
  cmake -S . -B build-webnative -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF \
    "${cmake_ci_options[@]}" >/dev/null
  cmake --build build-webnative -j "$jobs" --target vgademo
  native=build-webnative/vgademo
fi
# vgademo-make beside the native program: the make-it-yours test compares
# the page's model file with its own.
make_tool=$(dirname "$native")/tools/vgademo-make
cmake --build "$(dirname "$native")" -j "$jobs" --target vgademo_make >/dev/null
# emscripten's compilers are not run through ccache; the site's preview
# pictures come from the native program's frames.
env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER VGADEMO_NATIVE="$native" \
  web/build.sh build-web

timeout 120 node --test web/test/serve_test.mjs
timeout 600 node web/test/browser_test.mjs --site build-web-site --native "$native" \
  --data "${DEMO_DATA:-data}"
# Seeking by real input: drags, key storms, the end screen, a fatal error.
timeout 600 node web/test/seek_test.mjs --site build-web-site --native "$native" \
  --data "${DEMO_DATA:-data}"
# The key sequences of tests/face_keys.json through the page's bindings (the
# window's half is tests/faces_test.cpp), and window.vgademo.command.
timeout 600 node web/test/faces_test.mjs --site build-web-site
# The player's habits, accessibility, the GPU scale and its fallback, sharing.
timeout 600 node web/test/page_test.mjs --site build-web-site --native "$native" \
  --data "${DEMO_DATA:-data}"
# The look by the window's keys: whole-factor scale, square pixels, the CRT look.
timeout 600 node web/test/look_test.mjs --site build-web-site --native "$native" \
  --data "${DEMO_DATA:-data}"
# The study view: the inspector under the mouse and a touch, frame-state and
# the other study properties through the API, the palette grid, the picture
# kept exact under the view.
timeout 600 node web/test/study_test.mjs --site build-web-site --native "$native" \
  --data "${DEMO_DATA:-data}"
# Clips: a loop marked by keys to a GIF of the native frames, the bar's
# button while playing, its cancel, clip-to-file through the page's API.
timeout 600 node web/test/clip_test.mjs --site build-web-site --native "$native" \
  --data "${DEMO_DATA:-data}"
# Make it yours: dropped pictures and models, typed words, the saved zip,
# ?checksums on the made data, a bad model told in one line.
timeout 600 node web/test/make_test.mjs --site build-web-site --native "$native" \
  --make "$make_tool" --data "${DEMO_DATA:-data}"
