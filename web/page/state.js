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
  waiting: false,          // a control is sent that the module has not reported on
  heldFrame: null,
  seekTimes: [],           // ms from a seek's request to its frame, each seek (one
                           // overtaken by the next counts with it: seeks.js)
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

// The worker whose frames are shown (the standby may take over); its
// reports count the page's controls from the latest sent so far.
export function setWorker(playing) {
  worker = playing;
  playing?.postMessage({ type: 'seq', seq: controlsSent });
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

// The page's controls to the playing module are numbered; every report
// the module sends says the latest it had taken (seq), so that what the
// page makes of a report (a seek's arrival, the second module's takeover)
// is made only on the reports that follow the latest control.
let controlsSent = 0;
let requestedAt = null;  // when the first control not yet reported on was sent
export const latestControl = () => controlsSent;
function nextControl() {
  requestedAt ??= performance.now();
  demo.waiting = true;
  return ++controlsSent;
}
// A report on the latest control came: the time the first control not
// reported on before it was sent (null: none), where a seek's wait began.
export function reportedOnLatest() {
  const at = requestedAt;
  requestedAt = null;
  demo.waiting = false;
  return at;
}

// A key by the bindings' name, to the playing module's command runner.
export function press(key, repeat = false) {
  if (!can('browser_press')) return;
  demo.heldFrame = null;
  worker.postMessage({ type: 'press', key, repeat, seq: nextControl() });
}

// A command of the page's own to a module, unanswered: numbered as a
// control when it goes to the playing one (the second module's takeover
// tells the new one what the old one played).
export function tell(to, args) {
  to.postMessage({ type: 'command', id: 0, args, seq: to === worker ? nextControl() : undefined });
}

// A command as mpv's JSON IPC has it (['seek', 5, 'relative']), to the
// playing module: a Promise of its answer, {error, data}.
let commandIds = 0;
const pendingCommands = new Map();
export function command(args) {
  if (!Array.isArray(args) || args.length === 0)
    return Promise.resolve({ error: 'invalid parameter', data: null });
  if (!worker || !can('browser_command'))
    return Promise.resolve({ error: 'unsupported', data: null });
  const id = ++commandIds;
  demo.heldFrame = null;
  return new Promise((resolve) => {
    pendingCommands.set(id, resolve);
    worker.postMessage({ type: 'command', id, args, seq: nextControl() });
  });
}

// The module's answer to a command; those still waiting when the module is
// replaced or started again are answered so.
export function commandAnswered({ id, answer }) {
  pendingCommands.get(id)?.(answer);
  pendingCommands.delete(id);
}
export function dropCommands(why) {
  for (const resolve of pendingCommands.values()) resolve({ error: why, data: null });
  pendingCommands.clear();
}

// The page's scripting face: the same commands as the window's JSON IPC.
window.vgademo = Object.freeze({ command });

// A click or drag on the timeline: to that frame (undoable).
export function seekTo(frame) {
  if (!can('browser_seek_to')) return;
  demo.heldFrame = null;
  worker.postMessage({ type: 'seekTo', frame, seq: nextControl() });
}

