// The page around the WebAssembly demo: loads it with a progress figure,
// starts it, shows its frames sharp at any size and gives it the window
// player's controls (keys, a control bar with a timeline, touch).
//
// URL options:
//   ?autoplay     start at once instead of on a click (not when the system
//                 asks for reduced motion); ?autoplay=0 (or =false, =no) is off
//   ?t=S          start at S seconds, or m:ss (what "copy link" gives)
//   ?ab=A-B       loop from A to B (each as ?t takes it), starting at A
//                 (what "copy link" gives while an A-B loop is set)
//   ?embed        the player alone, for an <iframe> on another site (what
//                 "copy embed code", E, gives), driven by postMessage
//                 (embed.js); ?embed-origin=ORIGIN takes commands from
//                 that origin only
//   ?pause-at=N   pause when frame N is on the screen
//   ?start-at=N   fast-forward (no pacing, nothing shown) to frame N, then play
//   ?square       square pixels (16:10) instead of the 4:3 monitor's shape
//   ?checksums    headless: run on the virtual clock and collect one checksum
//                 line per frame, the same lines as the native --checksums
//   ?canvas2d     scale with the script on a 2D canvas instead of WebGL2
//   ?webgl2       keep WebGL2 where it is drawn in software or presents too
//                 few frames (the page takes the 2D path there otherwise)
//
// The page is ES modules, one job each (docs/ARCHITECTURE.md lists them);
// this one wires them up and starts the loading.
//
// The demo runs in a worker (worker.js), which posts its frames here; the
// controls call the module's exported browser_* functions through it. A
// control whose function this build of the module lacks stays disabled.
//
// window.demo holds the state for anyone who looks (the browser test does).

// state.js first: the modules below use window.demo as they load.
import { demo } from './state.js';
import { code } from './messages.js';
import { readOptions } from './options.js';
import { readLookOption } from './look.js';
import { installPicture, schedulePresent } from './picture.js';
import { updateControls, markScenes } from './readouts.js';
import { installButtons, installKeys } from './bindings.js';
import { installBar } from './bar.js';
import { installMake } from './make.js';
import { installEmbed } from './embed.js';
import { installClip } from './clip.js';
import { fail, load } from './loading.js';
import { installStudy } from './study.js';

readOptions();

readLookOption();

window.addEventListener('error', (event) => demo.errors.push(String(event.message)));
window.addEventListener('unhandledrejection', (event) => demo.errors.push(String(event.reason)));

installPicture();
installButtons();
installKeys();
installBar();
installMake();
installEmbed();
installStudy();
installClip();

markScenes();
updateControls();
schedulePresent();

// The module is built with SIMD (its drawing loops): a function of type
// () -> v128 doing i32.const 0, i8x16.splat, i8x16.popcnt.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                   10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

if (location.protocol === 'file:') {
  fail('This page cannot run from a file: serve this folder over HTTP, e.g. ',
       code('python3 -m http.server'), ' in it, and open http://localhost:8000/');
} else if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
  fail('This browser cannot run WebAssembly, which the demo needs. ' +
       'A current Firefox, Chrome, Edge or Safari can.');
} else if (!WebAssembly.validate(SIMD_PROBE)) {
  fail('This browser cannot run WebAssembly SIMD, which the demo needs. ' +
       'Firefox or Chrome from 2021 on, or Safari 16.4 or later, can.');
} else {
  load().catch((error) => fail(`the demo did not load: ${error.message ?? error}`));
}
