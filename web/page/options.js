// The URL options (see main.js): read once, their problems told on the
// page; the frame options are checked again once the timeline is known.
import { reportProblem } from './messages.js';
import { demo } from './state.js';
import { timeline, clockText } from './timeline.js';

export const params = new URLSearchParams(location.search);
const KNOWN_OPTIONS = ['autoplay', 'pause-at', 'start-at', 't', 'ab', 'embed', 'embed-origin', 'clip-format', 'square', 'checksums',
                       'canvas2d', 'webgl2'];
export const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)').matches;
export const touchScreen = matchMedia('(pointer: coarse)').matches;

const decoded = (text) => {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
};

// An option's value as typed in the address, for the problems told:
// URLSearchParams reads a '+' as a space, so ?t=+5 would be told as "?t= 5".
function typed(name) {
  for (const part of location.search.slice(1).split('&')) {
    const at = part.indexOf('=');
    if (decoded(at < 0 ? part : part.slice(0, at)) === name) return at < 0 ? '' : decoded(part.slice(at + 1));
  }
  return params.get(name) ?? '';
}

function frameOption(name) {
  if (!params.has(name)) return null;
  const text = params.get(name);
  if (!/^\d+$/.test(text)) {
    reportProblem(`?${name}=${typed(name)} is ignored: it wants a frame number from 0 to ${timeline.total - 1}`);
    return null;
  }
  return Number(text);
}

// The frames to start at and to pause at (null: none).
export let pauseAt = null;
export let startAt = null;

// Where the demo starts again on changed data (the pause is not asked again).
export function setStartAt(frame) {
  startAt = frame;
  pauseAt = null;
}

// Reads the options once, at the page's start.
export function readOptions() {
  demo.mode = params.has('checksums') ? 'checksums' : 'play';
  for (const name of new Set(params.keys())) {
    if (!KNOWN_OPTIONS.includes(name))
      reportProblem(`?${name} is ignored: the options are ?${KNOWN_OPTIONS.join(', ?')}`);
  }
  pauseAt = frameOption('pause-at');
  startAt = frameOption('start-at');
  // ?t=S, ?t=S.mmm or ?t=m:ss(.mmm): the frame that starts at that time.
  if (params.has('t')) {
    const text = params.get('t');
    const shown = typed('t');
    const frame = timeOptionFrame(text);
    if (frame === null) {
      reportProblem(`?t=${shown} is ignored: it wants seconds (75 or 75.5) or minutes and seconds (1:15)`);
    } else if (startAt !== null) {
      reportProblem(`?t=${shown} is ignored: ?start-at is given`);
    } else {
      startAt = frame;
    }
  }
  // ?ab=A-B, each as ?t takes it: an A-B loop, started at A unless ?t or
  // ?start-at says otherwise.
  if (params.has('ab')) {
    const text = params.get('ab');
    const match = /^([^-]+)-([^-]+)$/.exec(text);
    const a = match ? timeOptionFrame(match[1]) : null;
    const b = match ? timeOptionFrame(match[2]) : null;
    if (a === null || b === null) {
      reportProblem(`?ab=${typed('ab')} is ignored: it wants two times as ?t takes them, e.g. 10-12.5 or 1:02-1:04`);
    } else if (b <= a) {
      reportProblem(`?ab=${typed('ab')} is ignored: its end comes before its start`);
    } else {
      abOption = { a, b };
      if (startAt === null) startAt = a;
    }
  }
}

// The A-B loop ?ab= asks for, in frames (null: none).
export let abOption = null;

// The frame that starts at a time as ?t takes it (S, S.mmm, m:ss(.mmm)),
// or null when the text is no such time.
export function timeOptionFrame(text) {
  const match = /^(?:(\d+):)?(\d+(?:\.\d+)?)$/.exec(text);
  if (!match || (match[1] !== undefined && Number(match[2]) >= 60)) return null;
  const seconds = Number(match[1] ?? 0) * 60 + Number(match[2]);
  return Math.round(seconds * timeline.rateNum / timeline.rateDen);
}

export const autoplayWanted = params.has('autoplay') && !/^(0|false|no|off)$/i.test(params.get('autoplay'));

// Range checks wait for the timeline (it gives the number of frames).
export function checkFrameOptions() {
  const last = timeline.total - 1;
  if (startAt !== null && startAt > last) {
    reportProblem(params.has('t') && !params.has('start-at')
      ? `?t=${typed('t')} is ignored: the demo lasts ${clockText(timeline.total)}`
      : `?start-at=${startAt} is ignored: the last frame is ${last}`);
    startAt = null;
  }
  if (pauseAt !== null && pauseAt > last) {
    reportProblem(`?pause-at=${pauseAt} is ignored: the last frame is ${last}`);
    pauseAt = null;
  }
  if (abOption !== null && abOption.b > last) {
    reportProblem(`?ab=${typed('ab')} is ignored: the demo lasts ${clockText(timeline.total)}`);
    if (startAt === abOption.a && !params.has('t') && !params.has('start-at')) startAt = null;
    abOption = null;
  }
  if (pauseAt !== null && startAt !== null && pauseAt < startAt) {
    reportProblem(`?pause-at=${pauseAt} is ignored: it comes before ?start-at=${startAt}`);
    pauseAt = null;
  }
}
