// The player as the page shows it: the state the module's command runner
// reports after every key, command and frame (pause, speed, loops, where
// the seeks lead; the seek on its way is seeks.js's), and what only the
// page can do: fullscreen, the screenshot, the link, the statistics. The
// seeking, stepping, scenes, speed and loops themselves are the run layer's
// (browser_player.cpp), as in the window.
import { $, screenEl, monitor, textMode, osd, showMessage, flash } from './messages.js';
import { demo, can, press, command, seekTo } from './state.js';
import { noteSeek } from './seeks.js';
import { timeline } from './timeline.js';
import { params } from './options.js';
import { schedulePresent, shownPixels } from './picture.js';
import { updateControls, markReadoutsDue } from './readouts.js';
import { showBar } from './bar.js';
import { standbyIsNearer, takeOverWithStandby } from './standby.js';
import { shareLink } from './share.js';
import { tabSet } from './tab_storage.js';

// The module runs the player's commands (every build since the command
// runner; an older one has no player controls).
export const canSeek = () => can('browser_press');
export const playing = () => demo.state === 'running' && demo.mode === 'play';
// Keys and commands also act once the demo has ended (the session waits).
export const seekable = () => demo.mode === 'play' && (demo.state === 'running' || demo.state === 'finished') && canSeek();

// The A-B loop's points as the module reports them (frames, or null).
export const abLoop = demo.abLoop = { a: null, b: null };

// The page mirrors the paused clock (a pause the module made itself too).
export function showPaused(paused) {
  if (paused === demo.paused) return;
  demo.paused = paused;
  updateControls();
  if (paused) showBar();
}

// The playing module's report (browser_state): drawn, and a seek on its
// way (seeks.js) offered to the second module when that one is nearer (the
// page's choice, on the cost the module reports).
export function showState(state, fromCommand, seq) {
  const newTarget = noteSeek(state, seq);
  if (!state) return;
  if (demo.state === 'finished' && !state.ended && demo.mode === 'play') leaveEnd();
  const changed = demo.speed !== state.speed || demo.loop !== state.loop || abLoop.a !== state.a ||
    abLoop.b !== state.b || demo.typed !== state.typed;
  demo.speed = state.speed;
  demo.loop = state.loop;
  abLoop.a = state.a;
  abLoop.b = state.b;
  demo.typed = state.typed;
  demo.position = state.position;
  if (newTarget && fromCommand && state.cost !== undefined &&
      standbyIsNearer(state.position, state.cost)) {
    takeOverWithStandby(state.position, state);
    return;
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
  press(name, repeat);
}

// A command for a button or the page's own use; its answer is a Promise.
export function run(...args) {
  if (!seekable()) return Promise.resolve({ error: 'unsupported', data: null });
  return command(args);
}

// The timeline's seek.
export function seekToFrame(frame) {
  if (!seekable()) return;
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
