// The player as the page shows it: the state the module's command runner
// reports after every key, command and frame (pause, speed, loops, where
// the seeks lead), the seek on its way and its busy sign, and what only the
// page can do: fullscreen, the screenshot, the link, the statistics. The
// seeking, stepping, scenes, speed and loops themselves are the run layer's
// (browser_player.cpp), as in the window.
import { $, screenEl, monitor, textMode, osd, showMessage, flash } from './messages.js';
import { demo, can, press, command, seekTo, latestControl } from './state.js';
import { timeline } from './timeline.js';
import { params } from './options.js';
import { schedulePresent, shownPixels } from './picture.js';
import { updateControls, markReadoutsDue } from './readouts.js';
import { showBar } from './bar.js';
import { standbyIsNearer, takeOverWithStandby } from './standby.js';
import { shareLink } from './share.js';
import { tabSet } from './tab_storage.js';

const BUSY_AFTER_MS = 150;

// The module runs the player's commands (every build since the command
// runner; an older one has no player controls).
export const canSeek = () => can('browser_press');
export const playing = () => demo.state === 'running' && demo.mode === 'play';
// Keys and commands also act once the demo has ended (the session waits).
export const seekable = () => demo.mode === 'play' && (demo.state === 'running' || demo.state === 'finished') && canSeek();

// The A-B loop's points as the module reports them (frames, or null).
export const abLoop = demo.abLoop = { a: null, b: null };

// A seek is on its way until its frame arrives (the module reports where
// its commands lead); the busy sign shows when it takes long.
export let seekTarget = null;
let busyTimer = null;
let seekBegan = 0;
let requestedAt = null;  // the latest key or command sent, not yet answered

export function beginSeek(target) {
  if (seekTarget === null) seekBegan = requestedAt ?? performance.now();
  seekTarget = target;
  demo.seeking = true;
  clearTimeout(busyTimer);
  busyTimer = setTimeout(() => {
    if (!demo.seeking) return;
    $('busy').hidden = false;
    demo.busySigns++;
  }, BUSY_AFTER_MS);
}

function endSeek(arrived) {
  seekTarget = null;
  demo.seeking = false;
  // From the first request to the frame's arrival (the benchmark reads it).
  if (arrived) demo.seekTimes.push(performance.now() - seekBegan);
  clearTimeout(busyTimer);
  $('busy').hidden = true;
}

export function seekArrived(number) {
  if (seekTarget !== null && number === seekTarget) endSeek(true);
}

// No seek is on its way any longer (the demo ended or starts again).
export function dropSeek() {
  if (seekTarget !== null) endSeek(false);
}

// The page mirrors the paused clock (a pause the module made itself too).
export function showPaused(paused) {
  if (paused === demo.paused) return;
  demo.paused = paused;
  updateControls();
  if (paused) showBar();
}

// The playing module's report (browser_state): drawn, and a seek on its way
// offered to the second module when that one is nearer (the page's choice,
// on the cost the module reports).
export function showState(state, fromCommand, seq) {
  if (!state) return;
  if (fromCommand && seq === latestControl()) requestedAt = null;
  if (demo.state === 'finished' && !state.ended && demo.mode === 'play') leaveEnd();
  const changed = demo.speed !== state.speed || demo.loop !== state.loop || abLoop.a !== state.a ||
    abLoop.b !== state.b || demo.typed !== state.typed;
  demo.speed = state.speed;
  demo.loop = state.loop;
  abLoop.a = state.a;
  abLoop.b = state.b;
  demo.typed = state.typed;
  demo.position = state.position;
  if (state.seeking && state.position !== state.frame) {
    if (state.position !== seekTarget) {
      if (fromCommand && seq === latestControl() && state.cost !== undefined &&
          standbyIsNearer(state.position, state.cost)) {
        beginSeek(state.position);
        takeOverWithStandby(state.position, state);
        return;
      }
      beginSeek(state.position);
    }
  } else if (seekTarget !== null && !state.seeking) {
    endSeek(state.frame === seekTarget);
  }
  showPaused(state.pause);
  // (Each frame brings a state: the readouts are written at their own pace
  // unless something the bar shows changed.)
  if (changed) updateControls();
  else if (fromCommand) {
    markReadoutsDue();
    schedulePresent();
  }
}

// A key by the bindings' name, to the module's runner.
export function pressKey(name, repeat = false) {
  if (!seekable()) return;
  requestedAt ??= performance.now();
  press(name, repeat);
}

// A command for a button or the page's own use; its answer is a Promise.
export function run(...args) {
  if (!seekable()) return Promise.resolve({ error: 'unsupported', data: null });
  requestedAt ??= performance.now();
  return command(args);
}

// The timeline's seek.
export function seekToFrame(frame) {
  if (!seekable()) return;
  requestedAt ??= performance.now();
  seekTo(Math.max(0, Math.min(timeline.total - 1, Math.round(frame))));
}

export function setPaused(paused) {
  if (playing()) run('set_property', 'pause', paused);
}

function leaveEnd() {
  demo.state = 'running';
  $('end-screen').hidden = true;
  textMode.hidden = true;
  showMessage('');
  updateControls();
}

// The end screen's Replay: the session waits at the end for a seek; a build
// without the runner loads the page again and starts at once.
export function replay() {
  if (demo.state !== 'finished') return;
  if (canSeek()) {
    leaveEnd();
    run('seek', 0, 'absolute');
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
export function setFullscreen(on) {
  if (on === (document.fullscreenElement !== null)) return;
  if (!on) {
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

export function toggleFullscreen() {
  setFullscreen(document.fullscreenElement === null);
}

export function setOsd(on) {
  osd.hidden = !on;
  markReadoutsDue();
  schedulePresent();
}
