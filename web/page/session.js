// The demo's run as the page sees it: what the worker tells (frames, text,
// the end, a fatal error), and the start: ready, the preroll, the click.
import { $, monitor, textMode, controls, showMessage, reportError } from './messages.js';
import { demo, worker, can, call, setClockStats, commandAnswered } from './state.js';
import { startAt, pauseAt, abOption, autoplayWanted, reducedMotion, touchScreen } from './options.js';
import { takeFrame, schedulePresent } from './picture.js';
import { updateControls, markReadoutsDue } from './readouts.js';
import { showPaused, showState } from './player.js';
import { beginSeek, dropSeek } from './seeks.js';
import { showView } from './view.js';
import { tellView } from './look.js';
import { takeStudy } from './study.js';
import { startStandby, noteShown, setShownMode } from './standby.js';
import { made, DATA_FILES, answered } from './make.js';
import { mayTakeFocus } from './embed.js';
import { tabGet, tabRemove } from './tab_storage.js';

// A fatal error: the demo cannot go on. Said in plain words, with a way out.
export function fatal(text) {
  if (demo.state === 'failed' && !$('fatal').hidden) return;
  demo.state = 'failed';
  demo.errors.push(text);
  console.error(text);
  $('fatal-text').textContent = `The demo stopped and cannot go on: ${text}. Reloading the page starts it again.`;
  $('fatal').hidden = false;
  $('busy').hidden = true;
  // The error screen says it all: no line of before ("The end.", a
  // status) shows through it.
  showMessage('');
  updateControls();
  $('reload').focus();
}

export const fromWorker = {
  print({ text }) {
    demo.stdout.push(text);
    if (demo.mode === 'play' && !textMode.hidden) textMode.textContent += text + '\n';
  },
  printErr({ text }) {
    demo.errors.push(text);
    console.error(text);
  },
  fatal: ({ text }) => fatal(text),
  prerolled() {
    demo.prerolled = true;
    demo.prerolledAt = performance.now();
  },
  mode({ mode }) {
    setShownMode(mode);
    if (mode === 0x13) {
      textMode.hidden = true;
    } else {
      textMode.textContent = '';
      textMode.hidden = false;
    }
  },
  held({ frame, state, seq }) {
    demo.heldFrame = frame;
    showState(state, false, seq);
  },
  frame({ number, rgba, stats, state, seq }) {
    demo.heldFrame = null;
    takeFrame(rgba);
    setClockStats(stats);
    const now = performance.now();
    if (demo.firstArrival === null) { demo.firstArrival = now; demo.firstFrame = number; }
    demo.lastArrival = now;
    demo.framesReceived++;
    demo.frame = number;
    noteShown(number);
    showState(state, false, seq);
    // (A module without the player's state pauses where it was asked to.)
    if (!state && number === pauseAt && !demo.paused) showPaused(true);
    if (demo.paused) markReadoutsDue();
    schedulePresent();
  },
  checksums({ text }) {
    const lines = text.split('\n');
    lines.pop();
    for (const line of lines) demo.checksums.push(line);
    showMessage(`checksums: ${demo.checksums.length} frames`);
  },
  finished({ status, stats }) {
    if (stats) setClockStats(stats);
    demo.status = status;
    demo.finishedAt = performance.now();
    demo.state = status === 0 ? 'finished' : 'failed';
    demo.paused = false;
    dropSeek();
    demo.seeking = false;
    $('busy').hidden = true;
    if (demo.mode === 'checksums') finishChecksums();
    if (status !== 0) reportError(`the demo ended with status ${status}`);
    if (demo.state === 'finished' && demo.mode === 'play') {
      $('end-screen').hidden = false;
      showMessage('The end.');
      $('replay').focus();
    }
    updateControls();
  },
  // After a key or a command: the player's state.
  state: ({ state, seq }) => showState(state, true, seq),
  answer: (message) => commandAnswered(message),
  view: ({ view }) => showView(view),
  study: (message) => takeStudy(message),
  // Answers to make-it-yours' questions.
  made: (message) => answered(message),
  read: (message) => answered(message),
};

function finishChecksums() {
  const seconds = ((demo.finishedAt - demo.startedAt) / 1000).toFixed(1);
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([demo.checksums.join('\n') + '\n'], { type: 'text/plain' }));
  link.download = 'checksums.txt';
  link.textContent = '(save)';
  showMessage(`checksums: ${demo.checksums.length} frames in ${seconds} s; ${demo.stdout.join(' ')} `, link);
}

function mainArgs() {
  const args = [];
  if (demo.mode === 'checksums') args.push('--checksums');
  if (demo.mode === 'play' && startAt !== null) args.push('--start-at', String(startAt));
  if (demo.mode === 'play' && pauseAt !== null) args.push('--pause-at', String(pauseAt));
  if (demo.mode === 'play' && abOption !== null)
    args.push('--ab-loop-a', String(abOption.a), '--ab-loop-b', String(abOption.b));
  return args;
}

// While the start screen waits for its click, the worker's demo plays
// unseen up to the last scene, so that every scene start is known and no
// later seek replays more than one scene; the click shows the first frame
// (browser_begin), cutting the preroll short if it is still on.
let prerolling = false;

// The module starts again: a preroll of the old one is no more.
export function forgetPreroll() {
  prerolling = false;
  demo.prerolled = false;
}

function preroll() {
  if (demo.mode !== 'play' || !can('browser_begin')) return;
  prerolling = true;
  tellView();
  worker.postMessage({ type: 'main', args: [...mainArgs(), '--preroll'] });
}

export function start() {
  if (demo.state !== 'ready') return;
  $('start-screen').hidden = true;
  demo.state = 'running';
  demo.startedAt = performance.now();
  if (demo.mode === 'play' && startAt !== null) beginSeek(startAt);
  showMessage(demo.mode === 'checksums' ? 'checksums: starting' : '');
  updateControls();
  if (demo.mode === 'play') {
    controls.classList.remove('shown');
    if (mayTakeFocus()) monitor.focus();
  }
  if (prerolling) {
    call('browser_begin');
  } else {
    tellView();
    worker.postMessage({ type: 'main', args: mainArgs() });
  }
  prerolling = false;
  startStandby();
}

export function ready() {
  demo.state = 'ready';
  demo.readyAt = performance.now();
  const replaying = tabGet('vgademo-replay') === '1';
  tabRemove('vgademo-replay');
  let autoplay = autoplayWanted;
  if (autoplay && reducedMotion && !replaying && demo.mode === 'play') {
    autoplay = false;
    showMessage('Autoplay is off: this system asks for reduced motion.');
  } else {
    showMessage('');
  }
  if (Object.keys(made).length && demo.mode === 'play')
    $('make-status').textContent = `this tab plays your ${Object.keys(made).map((n) => DATA_FILES[n]).join(' and ')} data`;
  updateControls();
  $('start').disabled = false;
  $('start').textContent = touchScreen ? 'Tap to start' : 'Click to start';
  if (demo.mode === 'checksums' || autoplay) {
    start();
  } else {
    preroll();
    $('start-screen').hidden = false;
    if (mayTakeFocus()) $('start').focus();
  }
}
