// The player's controls: pause, step, seek, scenes, speed, loops, the
// screenshot, the link, fullscreen. Each acts only when the demo plays and
// the module has the function it calls.
import { $, screenEl, monitor, textMode, osd, showMessage, flash } from './messages.js';
import { demo, can, call } from './state.js';
import { timeline, clockText, secondsToFrames } from './timeline.js';
import { params } from './options.js';
import { schedulePresent, shownPixels } from './picture.js';
import { updateControls, markReadoutsDue } from './readouts.js';
import { showBar } from './bar.js';
import { standbyIsNearer, takeOverWithStandby } from './standby.js';
import { shareLink } from './share.js';
import { tabSet } from './tab_storage.js';

export const MIN_SPEED = 1 / 8, MAX_SPEED = 4;
const BUSY_AFTER_MS = 150;

export const canSeek = () => can('browser_seek');
export const playing = () => demo.state === 'running' && demo.mode === 'play';
// Seeking also works once the demo has ended (the session waits for it).
export const seekable = () => demo.mode === 'play' && (demo.state === 'running' || demo.state === 'finished') && canSeek();

// The clock holds and releases itself (pause-at); the page mirrors it.
export function showPaused(paused) {
  demo.paused = paused;
  updateControls();
  if (paused) showBar();
}

export function setPaused(paused) {
  if (!playing() || !can('browser_set_paused')) return;
  call('browser_set_paused', paused ? 1 : 0);
  showPaused(paused);
}

export function step(delta) {
  if (!playing()) return;
  if (!demo.paused) {
    setPaused(true);
    return;
  }
  if (delta > 0) call('browser_step', 1);
  else if (canSeek()) {
    call('browser_step', -1);
    beginSeek(Math.max(0, currentFrame() - 1));
  }
}

// A seek is on its way until its frame arrives; the next relative seek
// counts from its target, so that repeated seeks add up.
export let seekTarget = null;
let busyTimer = null;

let seekBegan = 0;
export function beginSeek(target) {
  if (seekTarget === null) seekBegan = performance.now();
  seekTarget = target;
  demo.seeking = true;
  clearTimeout(busyTimer);
  busyTimer = setTimeout(() => {
    if (!demo.seeking) return;
    $('busy').hidden = false;
    demo.busySigns++;
  }, BUSY_AFTER_MS);
}

export function seekArrived(number) {
  if (seekTarget === null || number !== seekTarget) return;
  seekTarget = null;
  demo.seeking = false;
  // From the first request to the frame's arrival (the benchmark reads it).
  demo.seekTimes.push(performance.now() - seekBegan);
  clearTimeout(busyTimer);
  $('busy').hidden = true;
}

// No seek is on its way any longer (the demo ended or starts again).
export function dropSeek() {
  seekTarget = null;
}

export function seek(frame) {
  if (!seekable()) return;
  const target = Math.max(0, Math.min(timeline.total - 1, Math.round(frame)));
  if (demo.state === 'finished') {
    demo.state = 'running';
    $('end-screen').hidden = true;
    showMessage('');
    updateControls();
  }
  // (Decided on the state before this seek: whether one is on its way.)
  const takeOver = standbyIsNearer(target);
  beginSeek(target);
  if (takeOver) takeOverWithStandby(target);
  else call('browser_seek', target);
  markReadoutsDue();
  schedulePresent();
}

export function currentFrame() {
  return seekTarget ?? Math.max(demo.frame, 0);
}

export function seekBy(seconds) {
  seek(currentFrame() + secondsToFrames(seconds));
}

export function nextScene() {
  const next = timeline.scenes.find((s) => s.first > currentFrame());
  if (next) seek(next.first);
}

export function previousScene() {
  // Back to the start of this scene, or of the one before when already
  // within half a second of the start.
  const frame = currentFrame();
  const starts = timeline.scenes.map((s) => s.first).filter((first) => first <= frame - 35);
  seek(starts.length ? starts[starts.length - 1] : 0);
}

export function restart() {
  if (demo.state === 'finished') {
    replay();
  } else if (playing() && can('browser_restart')) {
    call('browser_restart');
    beginSeek(0);
    markReadoutsDue();
  }
}

export function setSpeed(speed) {
  if (!playing() || !can('browser_set_speed')) return;
  // Near a power of two is that power (ten steps of 1.1 from 1 are not 2).
  const rounded = 2 ** Math.round(Math.log2(speed));
  speed = Math.abs(speed / rounded - 1) < 0.01 ? rounded : speed;
  demo.speed = Math.max(MIN_SPEED, Math.min(MAX_SPEED, speed));
  call('browser_set_speed', demo.speed);
  updateControls();
}

export function toggleLoop() {
  if (!playing() || !can('browser_set_loop')) return;
  demo.loop = !demo.loop;
  call('browser_set_loop', demo.loop ? 1 : 0);
  updateControls();
}

// The A-B loop: the first press marks A, the second B (playing past B
// goes back to A), the third clears both.
export const abLoop = demo.abLoop = { a: null, b: null };
export function abLoopMark() {
  if (!seekable()) return;
  const frame = currentFrame();
  if (abLoop.a === null) abLoop.a = frame;
  else if (abLoop.b === null && frame > abLoop.a) abLoop.b = frame;
  else abLoop.a = abLoop.b = null;
  flash(abLoop.a === null ? 'A-B loop off' : abLoop.b === null ? `A-B loop: A at ${clockText(abLoop.a)}`
    : `A-B loop: ${clockText(abLoop.a)} to ${clockText(abLoop.b)}`);
}

// The end: a run layer that restarts plays again in place; otherwise the
// page loads again and starts at once.
export function replay() {
  if (demo.state !== 'finished') return;
  if (can('browser_restart')) {
    demo.state = 'running';
    $('end-screen').hidden = true;
    textMode.hidden = true;
    showMessage('');
    call('browser_restart');
    beginSeek(0);
    updateControls();
    monitor.focus();
    return;
  }
  const again = new URLSearchParams(params);
  again.delete('start-at');
  again.delete('pause-at');
  again.delete('t');
  again.set('autoplay', '');
  tabSet('vgademo-replay', '1');
  location.search = again.toString().replace(/=(&|$)/g, '$1');
}

// The true 320 x 200 frame, never the scaled picture nor an overlay.
export function screenshot() {
  if (demo.shownFrame < 0) return;
  const frame = document.createElement('canvas');
  frame.width = 320;
  frame.height = 200;
  frame.getContext('2d').putImageData(new ImageData(shownPixels.slice(), 320, 200), 0, 0);
  const name = `frame-${String(demo.shownFrame).padStart(5, '0')}.png`;
  frame.toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
  showMessage('');
}

// A link that opens the page at the frame on the screen (?t=seconds), or
// looping the A-B loop while one is set (?ab=A-B; share.js).
export function copyLink() {
  if (demo.shownFrame < 0) return;
  const { link, what } = shareLink(demo.shownFrame);
  demo.copiedLink = link;
  const done = () => flash(`Link to ${what} copied`);
  navigator.clipboard?.writeText(demo.copiedLink).then(done, () => flash(`Link: ${demo.copiedLink}`))
    ?? flash(`Link: ${demo.copiedLink}`);
}

// Where the page may not go fullscreen (a frame without
// allow="fullscreen", a browser without it for pages) the key and the
// button say why instead of doing nothing.
export function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (!document.fullscreenEnabled || !screenEl.requestFullscreen) {
    demo.fullscreenRefused = window.self !== window.top
      ? 'No full screen: the page that shows this one does not allow it (its iframe needs allow="fullscreen")'
      : 'No full screen: this browser does not offer it to pages';
    flash(demo.fullscreenRefused);
  } else {
    screenEl.requestFullscreen().catch((e) => flash(`No full screen: ${e.message}`));
  }
}

export function quit() {
  setPaused(true);
  if (document.fullscreenElement) document.exitFullscreen();
}

export function toggleOsd() {
  osd.hidden = !osd.hidden;
  markReadoutsDue();
  schedulePresent();
}
