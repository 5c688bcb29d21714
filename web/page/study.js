// The study view (I, the run layer's `study` command, as in the window):
// over the picture and never in it, (a) the palette as a 16 x 16 grid with
// this frame's changed entries outlined and a strip of the palette over the
// last 4 s, (b) the pixel under the pointer (or a touch): x, y, index, 6-
// and 8-bit colour and the entries it showed over the last frames, (c)
// video memory in false colour, (d) the scene's state in a few lines and
// the particles', points' and lenses' positions marked, (e) this frame's
// changes from the one before. I goes through state, video memory, changes
// and off. What it shows comes from the module (browser_study.cpp: the
// same record, text and pictures as the window's), posted with each frame
// while the view is open; this module places and draws it (study_paint.js).
import { monitor } from './messages.js';
import { demo, worker } from './state.js';
import { schedulePresent, afterPresent } from './picture.js';
import { paintGrid, paintStrip, paintOver, paintMarks } from './study_paint.js';

const STRIP_ROWS = 35;   // the module's strip: 280 frames, a row every 8

const element = (tag, id, parent) => {
  const made = document.createElement(tag);
  made.id = id;
  parent.append(made);
  return made;
};

let view = null;         // the view's elements, made when first shown
let latest = null;       // the module's newest post: { info, palette, strip, rows, picture }
let drawn = null;        // the post drawn last
let pointerPixel = null; // [x, y] sent to the module, or null
let shownGrid = { key: null, palette: null };   // what the grid and the strip show
let shownStrip = { rows: -1, strip: null };

const sameBytes = (a, b) => {
  if (!a || !b || a.length !== b.length) return false;
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length >> 2), y = new Uint32Array(b.buffer, b.byteOffset, b.length >> 2);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
};

// Its mode (0 off, 1 palette and state, 2 video memory, 3 changes) and
// what it shows, for anyone who looks (the browser tests).
demo.study = { mode: 0, frame: -1, info: null, drawing: { count: 0, ms: 0 } };

function makeView() {
  const over = element('canvas', 'study-over', monitor);
  over.width = 320;
  over.height = 200;
  const marks = element('canvas', 'study-marks', monitor);
  const panel = element('div', 'study-panel', monitor);
  const grid = element('canvas', 'study-grid', panel);
  grid.setAttribute('role', 'img');
  grid.setAttribute('aria-label', 'The palette: 256 entries, 16 a row');
  const strip = element('canvas', 'study-strip', panel);
  strip.setAttribute('aria-hidden', 'true');
  const text = element('pre', 'study-text', monitor);
  text.setAttribute('aria-live', 'off');
  for (const part of [over, marks, panel, text]) part.hidden = true;
  return { over, marks, panel, grid, strip, text };
}

// The module's mode, as its study command set it.
export function showStudy(mode) {
  demo.study.mode = mode;
  view ??= makeView();
  const on = mode !== 0;
  view.marks.hidden = view.panel.hidden = view.text.hidden = !on;
  if (!on) {
    view.over.hidden = true;
    latest = drawn = null;
    shownGrid = { key: null, palette: null };
    shownStrip = { rows: -1, strip: null };
    demo.study.info = null;
    demo.study.frame = -1;
  } else {
    sendPointer(lastPointer);
  }
  schedulePresent();
}

// The view of the frame on the screen, from the module.
export function takeStudy(message) {
  if (demo.study.mode === 0) return;
  latest = message;
  schedulePresent();
}

// A module that takes over the playing (the standby) shows the same view;
// the one it replaced, waiting unseen, posts none.
export function studyFollows(playing, replaced) {
  replaced?.postMessage({ type: 'studyMode', mode: 0 });
  if (demo.study.mode !== 0) playing.postMessage({ type: 'studyMode', mode: demo.study.mode });
  if (pointerPixel) playing.postMessage({ type: 'studyPointer', x: pointerPixel[0], y: pointerPixel[1] });
}

// At each refresh that presents (picture.js): the newest post, once.
export function paintStudy() {
  if (!view || demo.study.mode === 0 || !latest || latest === drawn || !demo.layout) return;
  drawn = latest;
  const began = performance.now();
  const { info, palette, strip, rows, picture } = latest;
  const { width, height, devicePixelRatio: dpr } = demo.layout;
  const cell = Math.max(4, Math.floor(Math.min(width, height) / 50));
  // The grid and the strip are drawn again only when what they show
  // changed: the palette holds still for whole scenes.
  const gridKey = `${cell} ${info.changed.join()}`;
  if (gridKey !== shownGrid.key || !sameBytes(palette, shownGrid.palette)) {
    paintGrid(view.grid, palette, info.changed, cell);
    shownGrid = { key: gridKey, palette };
  }
  if (rows !== shownStrip.rows || !sameBytes(strip, shownStrip.strip)) {
    paintStrip(view.strip, strip, rows, STRIP_ROWS);
    shownStrip = { rows, strip };
  }
  const gridCss = `${16 * cell / dpr}px`;
  if (view.grid.style.width !== gridCss) {
    view.grid.style.width = view.grid.style.height = view.strip.style.width = gridCss;
    view.strip.style.height = `${STRIP_ROWS * Math.max(1, Math.floor(cell / 4)) / dpr}px`;
  }
  view.over.hidden = !picture;
  if (picture) paintOver(view.over, picture);
  // The marks at the picture's size in CSS pixels: a composited layer over
  // the whole picture, redrawn every frame, costs by its pixels.
  paintMarks(view.marks, Math.round(width / dpr), Math.round(height / dpr), info.marks);
  const text = info.lines.join('\n');
  if (view.text.textContent !== text) view.text.textContent = text;
  demo.study.frame = info.frame;
  demo.study.info = info;
  demo.study.drawing.count++;
  demo.study.drawing.ms += performance.now() - began;
}

// The picture's pixel under a client point, or null off the picture.
function pixelAt(clientX, clientY) {
  const box = monitor.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0) return null;
  const x = Math.floor((clientX - box.left) * 320 / box.width);
  const y = Math.floor((clientY - box.top) * 200 / box.height);
  return x >= 0 && x < 320 && y >= 0 && y < 200 ? [x, y] : null;
}

let lastPointer = null;
function sendPointer(pixel) {
  lastPointer = pixel;
  if (demo.study.mode === 0 || !worker) return;
  if (pixel?.[0] === pointerPixel?.[0] && pixel?.[1] === pointerPixel?.[1]) return;
  pointerPixel = pixel;
  worker.postMessage({ type: 'studyPointer', x: pixel ? pixel[0] : -1, y: pixel ? pixel[1] : -1 });
}

// The mouse over the picture, or a finger on it (a phone).
export function installStudy() {
  afterPresent.push(paintStudy);
  const follow = (event) => sendPointer(pixelAt(event.clientX, event.clientY));
  monitor.addEventListener('pointermove', follow);
  monitor.addEventListener('pointerdown', follow);
  monitor.addEventListener('pointerleave', (event) => {
    if (event.pointerType === 'mouse') sendPointer(null);
  });
}
