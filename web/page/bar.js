// The control bar and the picture under the pointer: the bar shows and
// hides, the timeline seeks while dragged and tells the time under the
// pointer, a click on the picture pauses, a double tap seeks, a hidden tab
// holds the clock.
import { $, screenEl, monitor, canvas, controls, scrubber, osd, flash } from './messages.js';
import { demo } from './state.js';
import { tellView } from './look.js';
import { touchScreen } from './options.js';
import { timeline, clockText, sceneOf } from './timeline.js';
import { schedulePresent } from './picture.js';
import { markReadoutsDue } from './readouts.js';
import { playing, setPaused, seekToFrame, run, toggleFullscreen } from './player.js';
import { barFrame, keepThumbnails, drawThumbnail } from './thumbnails.js';

// Dragging the timeline seeks, at most once a refresh.
export let dragging = false;
let seekWanted = null;

function installDrag() {
  scrubber.addEventListener('input', () => {
    dragging = true;
    if (seekWanted === null) {
      requestAnimationFrame(() => {
        if (seekWanted !== null) seekToFrame(seekWanted);
        seekWanted = null;
      });
    }
    seekWanted = Number(scrubber.value);
  });
  scrubber.addEventListener('change', () => {
    dragging = false;
    seekWanted = null;
    seekToFrame(Number(scrubber.value));
  });
}

// A hidden tab gets its timers throttled to about one a second: hold the
// clock instead of crawling, and go on when the tab is shown again.
let pausedWhileHidden = false;
function holdWhileHidden() {
  if (document.hidden && playing() && !demo.paused) {
    setPaused(true);
    pausedWhileHidden = demo.paused;
  } else if (!document.hidden && pausedWhileHidden) {
    pausedWhileHidden = false;
    setPaused(false);
  }
}

// The bar: shown while the mouse moves or after a tap, and kept while a
// finger or the mouse is down on it, while the pointer is over it, while
// it holds the focus and while the demo is paused or not playing; hidden
// after a while of quiet otherwise. The cursor hides with it.
let hideTimer = null;
let pressedOnBar = false;
function keepBar() {
  return !playing() || demo.paused || pressedOnBar || controls.matches(':hover') ||
    controls.matches(':has(:focus-visible)');
}
export function showBar() {
  controls.classList.add('shown');
  screenEl.classList.remove('idle');
  markReadoutsDue();
  schedulePresent();
  clearTimeout(hideTimer);
  hideTimer = setTimeout(function hideLater() {
    if (keepBar()) {
      hideTimer = setTimeout(hideLater, 500);
      return;
    }
    controls.classList.remove('shown');
    screenEl.classList.add('idle');
  }, touchScreen ? 4000 : 2000);
}

function installShowing() {
  document.addEventListener('mousemove', (event) => {
    if (event.movementX !== 0 || event.movementY !== 0) showBar();
  });
  controls.addEventListener('pointerdown', () => { pressedOnBar = true; showBar(); });
  // After a press on the bar the keys go back to the player (a focused
  // button or slider would keep them); the keyboard's focus stays put.
  document.addEventListener('pointerup', () => {
    if (!pressedOnBar) return;
    pressedOnBar = false;
    showBar();
    setTimeout(() => { if (controls.contains(document.activeElement) && playing()) monitor.focus(); });
  });
  document.addEventListener('pointercancel', () => { pressedOnBar = false; });
  controls.addEventListener('focusin', () => showBar());
}

// On the picture: a click pauses or plays (a double-click goes
// fullscreen); on a touch screen a tap only shows the bar, and a double
// tap on the left or right third seeks 5 s.
let lastTap = { at: -1e9, x: 0 };
let clickTimer = null;
function onPictureClick(event) {
  if (event.target !== canvas && event.target !== monitor) return;
  if (demo.state !== 'running' || demo.mode !== 'play') return;
  const touch = event.pointerType === 'touch' || (event.pointerType === undefined && touchScreen);
  if (touch) {
    const now = performance.now();
    const box = monitor.getBoundingClientRect();
    const third = (event.clientX - box.left) / box.width;
    const side = third < 1 / 3 ? -1 : third > 2 / 3 ? 1 : 0;
    if (now - lastTap.at < 350 && side !== 0 && lastTap.side === side) {
      lastTap = { at: -1e9, side: 0 };
      run('seek', 5 * side);
      flash(side > 0 ? '+5 s' : '\u22125 s');
      showBar();
      return;
    }
    // A tap only shows the bar (the first one reveals, it never pauses).
    lastTap = { at: now, side };
    showBar();
    return;
  }
  // The mouse: wait a moment, so that a double-click is not also a pause.
  clearTimeout(clickTimer);
  if (event.detail > 1) return;
  clickTimer = setTimeout(() => run('cycle', 'pause'), 250);
}

function onPictureDoubleClick() {
  clearTimeout(clickTimer);
  if (touchScreen) return;
  // The second click of a double-click on the start button lands here.
  if (performance.now() - demo.startedAt < 700) return;
  if (demo.state === 'running' || demo.state === 'finished') toggleFullscreen();
}

// A time tooltip over the timeline: time, frame and scene under the pointer.
const tip = $('scrub-tip');
function showTip(clientX) {
  const box = scrubber.getBoundingClientRect();
  const share = Math.max(0, Math.min(1, (clientX - box.left) / box.width));
  const frame = barFrame(clientX, box);
  $('scrub-tip-text').textContent = `${clockText(frame)} \u00b7 frame ${frame} \u00b7 ${sceneOf(frame)?.name ?? ''}`;
  keepThumbnails(scrubber);
  drawThumbnail(frame);
  tip.style.left = `${share * 100}%`;
  tip.hidden = false;
}

export function installBar() {
  installDrag();
  document.addEventListener('visibilitychange', holdWhileHidden);
  installShowing();
  monitor.addEventListener('click', onPictureClick);
  monitor.addEventListener('dblclick', onPictureDoubleClick);
  document.addEventListener('fullscreenchange', () => {
    const full = document.fullscreenElement !== null;
    $('fullscreen').setAttribute('aria-label', full ? 'Exit full screen' : 'Full screen');
    $('fullscreen').querySelector('.label').textContent = full ? ' Exit full screen' : ' Full screen';
    tellView();
  });
  scrubber.addEventListener('pointermove', (event) => showTip(event.clientX));
  scrubber.addEventListener('pointerdown', (event) => showTip(event.clientX));
  scrubber.addEventListener('pointerleave', () => { if (!pressedOnBar) tip.hidden = true; });
  document.addEventListener('pointerup', () => { tip.hidden = true; });
}
