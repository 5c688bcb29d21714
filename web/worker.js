// The demo's own thread in the page: runs the WebAssembly module (the
// session and the demo logic) and posts every frame it shows, whole, to the
// page, which presents the newest at its refresh. The page's controls come
// in as messages and call the module's exported browser_* functions while
// the demo sleeps in a wait, as a window player's thread would. Nothing the
// demo does here can hold up the page's input or drawing.
//
// Messages in:  {type: 'load', script, wasm, data}   the module's files
//               {type: 'main', args}                 run the demo
//               {type: 'call', name, args}           an exported control
//               {type: 'fail', text}                 the next frame's call throws (tests)
// Messages out: {type: 'ready', exports, timeline} | {type: 'mode', mode}
//               {type: 'frame', number, rgba, stats} | {type: 'checksums', text}
//               {type: 'print', text} | {type: 'printErr', text}
//               {type: 'held', frame} (the clock holds it; -1: at the end)
//               {type: 'finished', status} | {type: 'fatal', text}
'use strict';

let module = null;
let failNext = null;
let heldFrame = null;   // the frame the clock holds, as last told

function post(message, transfer = []) {
  self.postMessage(message, transfer);
}

function fatal(error) {
  post({ type: 'fatal', text: String(error?.message ?? error) });
}

// The clock's figures: mean refresh interval, worst lateness, missed
// refreshes, frames in real time.
function clockStats() {
  const stat = module._browser_clock_stat;
  if (typeof stat !== 'function') return null;
  return { meanIntervalMs: stat(0), worstLatenessMs: stat(1), missedRefreshes: stat(2), realtimeFrames: stat(3) };
}

function timelineText() {
  if (typeof module._browser_timeline !== 'function') return null;
  const pointer = module._browser_timeline();
  let end = pointer;
  while (module.HEAPU8[end] !== 0) end++;
  return new TextDecoder().decode(module.HEAPU8.slice(pointer, end));
}

async function load({ script, wasm, data }) {
  importScripts(script);
  if (typeof createDemoModule !== 'function') throw new Error('demo.js holds no demo');
  module = await createDemoModule({
    noInitialRun: true,
    print: (text) => post({ type: 'print', text }),
    printErr: (text) => post({ type: 'printErr', text }),
    onAbort: (what) => fatal(what),
    getPreloadedPackage: () => data,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then(
        (result) => receive(result.instance, result.module),
        (error) => fatal(`the demo did not start: ${error.message}`));
      return {};
    },
    demoMode: (mode) => post({ type: 'mode', mode }),
    demoFrame(rgba, number) {
      if (failNext !== null) {
        const text = failNext;
        failNext = null;
        throw new Error(text);
      }
      heldFrame = null;
      const copy = rgba.slice();
      post({ type: 'frame', number, rgba: copy.buffer, stats: clockStats() }, [copy.buffer]);
    },
    demoHeld(frame) {
      if (frame !== heldFrame) post({ type: 'held', frame });
      heldFrame = frame;
    },
    demoChecksumLines: (text) => post({ type: 'checksums', text }),
    demoFinished: (status) => post({ type: 'finished', status, stats: clockStats() }),
  });
  const exports = Object.keys(module).filter((name) => name.startsWith('_browser_') && typeof module[name] === 'function')
    .map((name) => name.slice(1));
  post({ type: 'ready', exports, timeline: timelineText() });
}

self.onmessage = ({ data: message }) => {
  try {
    if (message.type === 'load') {
      load(message).catch(fatal);
    } else if (message.type === 'main') {
      module.callMain(message.args);
    } else if (message.type === 'call') {
      const call = module?.['_' + message.name];
      // A control may change the hold: the next hold is told again.
      heldFrame = null;
      if (typeof call === 'function') call(...message.args);
    } else if (message.type === 'fail') {
      failNext = message.text;
    }
  } catch (error) {
    fatal(error);
  }
};

// An error thrown inside the module while it runs on its own (a frame's
// hand-over, a trap) reaches here.
self.addEventListener('error', (event) => {
  event.preventDefault();
  fatal(event.error ?? event.message);
});
self.addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  fatal(event.reason);
});
