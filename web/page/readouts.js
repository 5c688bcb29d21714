// The bar's and the on-screen display's figures and the state of the
// buttons, written from window.demo's state.
import { $, controls, scrubber, osd } from './messages.js';
import { demo, can } from './state.js';
import { timeline, clockText, sceneText } from './timeline.js';
import { schedulePresent } from './picture.js';
import { canSeek, seekable, abLoop } from './player.js';
import { seekTarget } from './seeks.js';
import { speedRange } from './bindings.js';
import { dragging } from './bar.js';

let readoutsDue = true;
let lastReadoutAt = 0;

// The figures changed: written at the next refresh even while unseen.
export function markReadoutsDue() {
  readoutsDue = true;
}

function describeSpeed(speed) {
  const power = Math.log2(speed);
  if (Number.isInteger(power)) return speed >= 1 ? `${speed}\u00d7` : `1/${Math.round(1 / speed)}\u00d7`;
  return `${speed.toFixed(2)}\u00d7`;
}

// The bar's and the on-screen display's figures, written only when they
// can be seen and at most ten times a second while playing.
export function updateReadouts() {
  const now = performance.now();
  if (!readoutsDue && now - lastReadoutAt < 100) return;
  const barShown = controls.classList.contains('shown') || controls.matches(':focus-within');
  if (!readoutsDue && !barShown && osd.hidden) return;
  readoutsDue = false;
  lastReadoutAt = now;
  const frame = Math.max(demo.shownFrame, 0);
  const total = timeline.total;
  const readout = $('readout');
  const text = demo.frame < 0 ? '' : `${frame} \u00b7 ${clockText(frame)} / ${clockText(total)}`;
  if (readout.textContent !== text) readout.textContent = text;
  const speed = describeSpeed(demo.speed);
  if ($('speed').textContent !== speed) $('speed').textContent = speed;
  // The thumb stays where a click or a key put it until the module has
  // said where that leads and shown it.
  if (!dragging && !demo.waiting && seekTarget() === null && Number(scrubber.value) !== frame)
    scrubber.value = String(frame);
  const valueText = `${clockText(Number(scrubber.value))} of ${clockText(total)}, ${sceneText(Number(scrubber.value))}`;
  if (scrubber.getAttribute('aria-valuetext') !== valueText) scrubber.setAttribute('aria-valuetext', valueText);
  if (!osd.hidden) {
    osd.textContent = `frame ${frame}  ${clockText(frame)} of ${clockText(total)}\n` +
      `${sceneText(frame)}\nspeed ${speed}${demo.paused ? '  paused' : ''}${demo.loop ? '  loop' : ''}`;
  }
}

// Buttons act only when they can: before the start and after the end the
// player's controls are off, and a control the module lacks stays off.
export function updateControls() {
  const running = demo.state === 'running' && demo.mode === 'play';
  const paused = running && demo.paused;
  const enable = (id, on) => { $(id).disabled = !on; };
  const [slowest, fastest] = speedRange();
  enable('pause', running && canSeek());
  enable('step', running && canSeek());
  enable('step-back', running && canSeek());
  enable('restart', (running && canSeek()) || demo.state === 'finished');
  enable('slower', running && canSeek() && demo.speed > slowest);
  enable('faster', running && canSeek() && demo.speed < fastest);
  enable('loop', running && canSeek());
  enable('screenshot', demo.shownFrame >= 0 && demo.mode === 'play');
  enable('copy-link', demo.shownFrame >= 0 && demo.mode === 'play');
  enable('clip', demo.shownFrame >= 0 && demo.mode === 'play');
  enable('embed-code', demo.shownFrame >= 0 && demo.mode === 'play');
  scrubber.disabled = !seekable();
  // Before the start the button offers what a press does then: play.
  const offersPlay = paused || demo.state === 'ready' || demo.state === 'loading';
  $('pause').setAttribute('aria-label', offersPlay ? 'Play' : 'Pause');
  $('pause').querySelector('.icon').textContent = offersPlay ? '\u25b6' : '\u275a\u275a';
  $('pause').querySelector('.label').textContent = offersPlay ? ' Play' : ' Pause';
  $('loop').setAttribute('aria-pressed', String(demo.loop));
  markAbLoop();
  $('paused-sign').hidden = !paused;
  document.title = paused ? 'VGA demo (paused)' : 'VGA demo';
  if (demo.state !== 'running') controls.classList.add('shown');
  readoutsDue = true;
  schedulePresent();
}

// The A-B loop's points as the module reports them, on the timeline.
let abShown = '';
function markAbLoop() {
  const key = `${abLoop.a},${abLoop.b}`;
  if (key === abShown) return;
  abShown = key;
  const marks = $('scene-marks');
  marks.querySelector('.ab-loop')?.remove();
  if (abLoop.a === null && abLoop.b === null) return;
  const share = (frame) => `${frame / (timeline.total - 1) * 100}%`;
  const span = document.createElement('span');
  span.className = 'ab-loop';
  const from = Math.min(abLoop.a ?? abLoop.b, abLoop.b ?? abLoop.a);
  const to = Math.max(abLoop.a ?? abLoop.b, abLoop.b ?? abLoop.a);
  span.style.left = share(from);
  span.style.width = `calc(${share(to)} - ${share(from)})`;
  span.title = abLoop.b === null ? 'A-B loop: A' : 'A-B loop';
  marks.append(span);
}

export function markScenes() {
  const marks = $('scene-marks');
  marks.textContent = '';
  abShown = '';
  scrubber.max = String(timeline.total - 1);
  for (const scene of timeline.scenes) {
    const mark = document.createElement('span');
    mark.style.left = `${scene.first / (timeline.total - 1) * 100}%`;
    mark.dataset.name = scene.name;
    marks.append(mark);
  }
}
