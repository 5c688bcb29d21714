// The standby: a second module, held in the middle of the longest scene,
// that takes over a seek it reaches sooner than the playing module would.
import { demo, worker, setWorker, call } from './state.js';
import { timeline } from './timeline.js';
import { pauseAt } from './options.js';
import { seekTarget, canSeek } from './player.js';
import { fromWorker } from './session.js';
import { made } from './make.js';
import { moduleFiles, spawnWorker } from './loading.js';

// The session restarts only at scene starts (the logic keeps a scene's
// state on its stack), so a seek may play up to a whole scene unseen: the
// swarm's 4400 frames, some 200 ms in a browser. A second module in a
// worker of its own waits, paused, in the middle of the longest scene; a
// seek it reaches by playing on fewer frames than the playing module would
// goes to it: it gets the speed, the loop and the pause and plays, and the
// module it replaced becomes the standby, moved to the middle again. With
// the one or the other no seek plays more than half the swarm unseen. Both
// play the same data from the same start, so their frames are the same.
// It is made when the demo starts and dropped with the data.
const standbyFrame = () => {
  const longest = timeline.scenes.reduce((a, b) => (b.frames > a.frames ? b : a));
  return longest.first + Math.floor(longest.frames / 2);
};
// The playing module keeps its newest frames, one slot per frame number
// modulo KEPT_FRAMES (history_frames in browser_main.cpp), and shows a
// kept one at once: the page notes which frames it saw go into them.
const KEPT_FRAMES = 6 * 71;
let kept = new Map();
// The second module: its worker, the frame it last showed, the frame it
// is on its way to (null: it waits there), its video mode, whether its
// module is still loading and whether it knows every scene start.
const standbyRecord = (fields) => ({ worker: null, frame: -1, target: null, mode: 0x13, loading: false,
                                     knowsStarts: false, ...fields });
let standby = standbyRecord();
let mainReached = -1;              // the farthest frame the playing module has shown
let pauseAtShown = false;          // ?pause-at's frame has come (the module pauses there once)
let mainKnowsStarts = false;       // it played ahead through every scene start (preroll)
let shownMode = 0x13;

// What the playing module tells of itself.
export function noteShown(number) {
  mainReached = Math.max(mainReached, number);
  kept.set(number % KEPT_FRAMES, number);
  if (number === pauseAt) pauseAtShown = true;
}
export function setMainKnowsStarts() {
  mainKnowsStarts = true;
}
export function setShownMode(mode) {
  shownMode = mode;
}

// The playing module starts again: it has shown nothing yet.
export function forgetMain() {
  kept = new Map();
  mainReached = -1;
  pauseAtShown = false;
  mainKnowsStarts = false;
}

export const isStandby = (spawned) => spawned === standby.worker;
demo.takeovers = 0;
demo.standby = () => ({ frame: standby.frame, settled: standbyIdle() });

const standbyIdle = () => standby.worker !== null && !standby.loading && standby.target === null;
// (Not where the browser says it has under 2 GB: the second module holds
// its own kept frames, some 30 MB.)
const roomForStandby = !(navigator.deviceMemory < 2);

export function startStandby() {
  if (standby.worker || !roomForStandby || !moduleFiles || demo.mode !== 'play' || !canSeek()) return;
  const { script, wasm, data } = moduleFiles;
  const at = standbyFrame();
  standby = standbyRecord({ target: at, loading: true });
  standby.worker = spawnWorker(script, wasm.slice(0), data.slice(0), () => {
    standby.loading = false;
    if (Object.keys(made).length) standby.worker.postMessage({ type: 'files', files: made });
    // Held at its frame from the start: it plays unseen up to it, then waits.
    standby.worker.postMessage({ type: 'main', args: ['--start-at', String(at), '--pause-at', String(at)] });
  }, dropStandby);
}

export function dropStandby(why) {
  if (why) console.warn(`the standby demo stopped: ${why}`);
  standby.worker?.terminate();
  standby = standbyRecord();
}

export function fromStandby(message) {
  if (message.type === 'frame') {
    standby.frame = message.number;
    if (message.number === standby.target) standby.target = null;
  } else if (message.type === 'mode') {
    standby.mode = message.mode;
  } else if (message.type === 'fatal' || message.type === 'finished') {
    dropStandby(message.text ?? `status ${message.status}`);
  }
}

// The unseen frames the playing module plays to show `target`: on from
// where it is, or from the start of the target's scene once it has passed
// that (else from the demo's start), whichever is fewer.
function mainCost(target) {
  const sceneStart = [...timeline.scenes].reverse().find((s) => s.first <= target)?.first ?? 0;
  const replay = target - (mainKnowsStarts || sceneStart <= mainReached ? sceneStart : 0);
  // A kept frame is shown at once (playing on from it waits for a replay).
  if (demo.paused && kept.get(target % KEPT_FRAMES) === target) return 0;
  if (seekTarget === null && target >= demo.frame) return Math.min(replay, target - demo.frame);
  return replay;
}

// Decided on the state before the seek (whether one is on its way).
export function standbyIsNearer(target) {
  if (!standbyIdle() || standby.frame > target || demo.state !== 'running') return false;
  // A pause the module was asked for (?pause-at), until it has come, is
  // the playing one's.
  if (pauseAt !== null && !pauseAtShown && target <= pauseAt) return false;
  return target - standby.frame + 35 < mainCost(target);
}

export function takeOverWithStandby(target) {
  const playing = worker, playingMode = shownMode;
  setWorker(standby.worker);
  kept = new Map();
  call('browser_set_speed', demo.speed);
  call('browser_set_loop', demo.loop ? 1 : 0);
  call('browser_seek', target);
  if (!demo.paused) call('browser_set_paused', 0);
  if (standby.mode !== shownMode) fromWorker.mode({ mode: standby.mode });
  demo.takeovers++;
  mainReached = target;
  const playingKnew = mainKnowsStarts;
  mainKnowsStarts = standby.knowsStarts;
  pauseAtShown = true;  // the new one was not asked to pause there
  // The module that played becomes the standby: paused, moved back.
  standby = standbyRecord({ worker: playing, frame: demo.frame, target: standbyFrame(), mode: playingMode,
                            knowsStarts: playingKnew });
  playing.postMessage({ type: 'call', name: 'browser_set_paused', args: [1] });
  playing.postMessage({ type: 'call', name: 'browser_seek', args: [standby.target] });
}
