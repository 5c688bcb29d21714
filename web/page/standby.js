// The standby: a second module, held in the middle of the longest scene,
// that takes over a seek it reaches sooner than the playing module would.
import { demo, worker, setWorker, tell as tellModule } from './state.js';
import { timeline } from './timeline.js';
import { pauseAt } from './options.js';
import { canSeek } from './player.js';
import { fromWorker } from './session.js';
import { made } from './make.js';
import { moduleFiles, spawnWorker } from './loading.js';
import { tellView } from './look.js';
import { studyFollows } from './study.js';

// The session restarts only at scene starts (the logic keeps a scene's
// state on its stack), so a seek may play up to a whole scene unseen: the
// swarm's 4400 frames, some 200 ms in a browser. A second module in a
// worker of its own waits, paused, in the middle of the longest scene; a
// seek it reaches by playing on fewer frames than the playing module
// reports the seek costs it (browser_state's cost) goes to it: it gets the speed, the loop and the pause and plays, and the
// module it replaced becomes the standby, moved to the middle again. With
// the one or the other no seek plays more than half the swarm unseen. Both
// play the same data from the same start, so their frames are the same.
// It is made when the demo starts and dropped with the data.
const standbyFrame = () => {
  const longest = timeline.scenes.reduce((a, b) => (b.frames > a.frames ? b : a));
  return longest.first + Math.floor(longest.frames / 2);
};
// The second module: its worker, the frame it last showed, the frame it
// is on its way to (null: it waits there), its video mode and whether its
// module is still loading.
const standbyRecord = (fields) => ({ worker: null, frame: -1, target: null, mode: 0x13, loading: false, ...fields });
let standby = standbyRecord();
let pauseAtShown = false;          // ?pause-at's frame has come (the module pauses there once)
let shownMode = 0x13;
demo.takeovers = 0;
demo.standby = () => ({ frame: standby.frame, settled: standbyIdle() });

// What the playing module tells of itself.
export function noteShown(number) {
  if (number === pauseAt) pauseAtShown = true;
}
export function setShownMode(mode) {
  shownMode = mode;
}

// The playing module starts again: it has shown nothing yet.
export function forgetMain() {
  pauseAtShown = false;
}

export const isStandby = (spawned) => spawned === standby.worker;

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

// A seek to `target` that costs the playing module `cost` unseen frames
// (its own reckoning: kept frames, scene starts passed, playing on) goes to
// the standby when it is nearer by more than half a second.
export function standbyIsNearer(target, cost) {
  if (!standbyIdle() || standby.frame > target || demo.state !== 'running') return false;
  // A pause the module was asked for (?pause-at), until it has come, is
  // the playing one's.
  if (pauseAt !== null && !pauseAtShown && target <= pauseAt) return false;
  return target - standby.frame + 35 < cost;
}

const seconds = (frame) => (frame === null ? 'no' : frame * timeline.rateDen / timeline.rateNum);
const tell = (to, ...args) => tellModule(to, args);

// The standby plays on from the playing module's state (`state`, as it
// reported it with the seek); the playing module becomes the standby,
// paused and moved back to the middle.
export function takeOverWithStandby(target, state) {
  const playing = worker, playingMode = shownMode;
  const next = standby.worker;
  setWorker(next);
  tellView();
  studyFollows(next, playing);
  // The seek first: every state it reports after it is on its way there.
  // From the frame the playing one showed, so that undoing it goes back
  // there (the first is overtaken by the second before it plays).
  tell(next, 'go-to-frame', String(state.frame));
  tell(next, 'go-to-frame', String(target));
  tell(next, 'set_property', 'speed', state.speed);
  tell(next, 'set_property', 'loop-file', state.loop ? 'inf' : 'no');
  tell(next, 'set_property', 'ab-loop-a', seconds(state.a));
  tell(next, 'set_property', 'ab-loop-b', seconds(state.b));
  if (!state.pause) tell(next, 'set_property', 'pause', false);
  // Digits being typed go on there (the next one or Enter is the new
  // one's): last, as any other command drops them.
  for (const digit of state.typed ?? '') tell(next, 'keypress', digit);
  if (standby.mode !== shownMode) fromWorker.mode({ mode: standby.mode });
  demo.takeovers++;
  pauseAtShown = true;  // the new one was not asked to pause there
  standby = standbyRecord({ worker: playing, frame: demo.frame, target: standbyFrame(), mode: playingMode });
  tell(playing, 'set_property', 'pause', true);
  tell(playing, 'go-to-frame', String(standby.target));
}
