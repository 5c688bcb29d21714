// window.demo: the page's state for anyone who looks (the browser tests
// do), and the link to the worker that plays the demo: its exports, its
// clock's figures and the calls the controls make to it.
import { timeline } from './timeline.js';

export const demo = window.demo = {
  mode: 'play',            // or 'checksums' (the URL option, read at the start)
  state: 'loading',        // loading, ready, running, finished, failed
  paused: false,
  frame: -1,               // newest frame received
  shownFrame: -1,          // newest frame put on the canvas
  framesShown: 0,
  framesReceived: 0,
  firstArrival: null,      // performance.now() of the first and newest frame
  lastArrival: null,
  checksums: [],           // checksum lines (checksums mode)
  stdout: [],
  errors: [],
  optionProblems: [],
  status: null,            // exit status of the demo
  startedAt: null,
  finishedAt: null,
  speed: 1,
  loop: false,
  layout: null,            // the picture on the screen, in device pixels
  drawing: { count: 0, ms: 0 },  // pictures drawn and the time they took
  loaded: { bytes: 0, total: 0 },
  timeline: () => timeline,
  // Which of the module's controls this build has.
  can: (name) => can(name),
  // The emulated clock's figures as of the newest frame.
  clockStats: () => clockStats,
  seeking: false,          // a seek's frame is not on the screen yet
  heldFrame: null,
  seekTimes: [],           // ms from a seek's request to its frame, each seek
  prerolled: false,        // every scene start is known before the first frame (preroll)
  readyAt: null,           // performance.now() when the start screen could start, and of the preroll's end
  prerolledAt: null,
  busySigns: 0,            // times the busy sign was shown
  // Makes the module's next call to the page throw inside the module's
  // own stack: the way to see a fatal error told (the browser test).
  failInsideModule(text) { worker?.postMessage({ type: 'fail', text }); },
};

// The demo runs in a worker (worker.js); these are its exports and figures.
export let worker = null;
let exported = new Set();
let clockStats = null;

// The worker whose frames are shown (the standby may take over).
export function setWorker(playing) {
  worker = playing;
}

// What the loaded module says it exports.
export function setExports(names) {
  exported = new Set(names);
}

export function setClockStats(stats) {
  clockStats = stats;
}

export function can(name) {
  return exported.has(name);
}

export function call(name, ...args) {
  if (!can(name)) return;
  // Until the worker tells again, no frame is known to be on hold.
  demo.heldFrame = null;
  worker.postMessage({ type: 'call', name, args });
}
