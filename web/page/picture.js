// The picture on the screen: the newest frame received, shown sharp at the
// canvas's size once a refresh, and laid out again when the window, the
// zoom, the device pixel ratio or the look (look.js) changes.
import { webglPainter, canvasPainter } from './painter.js';
import { screenEl, monitor, canvas, freshCanvas } from './messages.js';
import { params } from './options.js';
import { demo } from './state.js';
import { updateControls, updateReadouts } from './readouts.js';
import { look, tellView } from './look.js';
import { crtFits } from './crt_mask.js';

const BLACK = new Uint8ClampedArray(new Uint32Array(320 * 200).fill(0xff000000).buffer);
let framePixels = BLACK;     // the newest frame received (RGBA)
export let shownPixels = BLACK;     // the frame on the canvas
let framePending = false;
let layoutPending = true;
let presentScheduled = false;
// What is drawn over the picture at each refresh, after it (the study view).
export const afterPresent = [];

// A frame from the worker: shown at the next refresh.
export function takeFrame(rgba) {
  framePixels = new Uint8ClampedArray(rgba);
  framePending = true;
}

// Made at the first picture, not at load: a WebGL2 context and its shaders
// take a long task of their own (150 ms with a phone's CPU), which the
// start screen does not need.
// WebGL2 drawn in software is left for the 2D path (?webgl2 keeps it), and
// so is a WebGL2 that presents too few of the frames (watchPresenting).
let painter = null;
let paintSize = null;
let webglLeft = false;
function ensurePainter() {
  if (painter) return painter;
  try {
    if (!params.has('canvas2d') && !webglLeft) painter = webglPainter(canvas, params.has('webgl2'));
  } catch (error) {
    console.warn(`no WebGL2 scale: ${error.message}`);
  }
  if (painter?.software && !painter.draw) leaveWebgl(`WebGL2 is drawn in software (${painter.software})`);
  painter ??= canvasPainter(canvas);
  demo.renderer = painter.name;
  if (paintSize) painter.resize(...paintSize, crtShown());
  return painter;
}

function leaveWebgl(reason) {
  painter.release();
  painter = null;
  webglLeft = true;
  freshCanvas();
  demo.rendererReason = `the 2D path: ${reason}`;
}

// Frames presented: those a refresh put on the screen, counted at the
// refresh that drew them (a WebGL2 the GPU cannot keep up with is given
// fewer refreshes). While the demo plays at normal speed or faster in a
// visible page, a WebGL2 painter presenting fewer than 24 frames a second
// over 2 s, while the worker sent twice as many, gives way to the 2D path.
const WATCH_MS = 2000;
const TOO_FEW_PER_SECOND = 24;
let watch = null;   // { since, presented, received } while watching
function watchPresenting(now) {
  const playing = demo.state === 'running' && !demo.paused && !demo.seeking && demo.speed >= 1 &&
    document.visibilityState === 'visible';
  if (!playing || painter?.name !== 'webgl2' || params.has('webgl2')) {
    watch = null;
    return;
  }
  if (!watch) {
    watch = { since: now, presented: demo.framesShown, received: demo.framesReceived };
    return;
  }
  if (now - watch.since < WATCH_MS) return;
  const seconds = (now - watch.since) / 1000;
  const presented = (demo.framesShown - watch.presented) / seconds;
  const received = (demo.framesReceived - watch.received) / seconds;
  watch = null;
  if (presented < TOO_FEW_PER_SECOND && received >= 2 * presented) {
    leaveWebgl(`WebGL2 presented ${presented.toFixed(1)} of ${received.toFixed(1)} frames/s`);
    framePending = true;
  }
}

// The picture's size in device pixels within the box: the largest 4:3
// (square pixels: 16:10); with the whole-factor scale the largest whole
// factors that fit, 320n x 200m (m the whole number nearest 1.2n; square
// pixels: n), as the window lays it out (displays/window/picture_layout.cpp).
function pictureSize(deviceW, deviceH) {
  if (look.integer) {
    for (let kx = Math.floor(deviceW / 320); kx >= 1; kx--) {
      const ky = look.square ? kx : Math.floor((12 * kx + 5) / 10);
      if (200 * ky <= deviceH) return [320 * kx, 200 * ky];
    }
    // Smaller than the frame itself: the sharp fit.
  }
  const aspect = look.square ? 16 / 10 : 4 / 3;
  let width = Math.min(deviceW, Math.floor(deviceH * aspect));
  let height = Math.round(width / aspect);
  if (height > deviceH) {
    height = deviceH;
    width = Math.min(deviceW, Math.round(height * aspect));
  }
  return [Math.max(width, 1), Math.max(height, 1)];
}

// The picture is large enough for the CRT look (3x), and it is drawn (on).
let crtFitted = false;
let crtDrawn = false;
export const crtFitting = () => crtFitted;
export const crtShown = () => crtDrawn;

function placePicture() {
  const dpr = window.devicePixelRatio || 1;
  const boxW = screenEl.clientWidth, boxH = screenEl.clientHeight;
  const deviceW = Math.round(boxW * dpr), deviceH = Math.round(boxH * dpr);
  const [width, height] = pictureSize(deviceW, deviceH);
  const left = Math.floor((deviceW - width) / 2), top = Math.floor((deviceH - height) / 2);
  monitor.classList.add('placed');
  Object.assign(monitor.style, {
    left: `${left / dpr}px`, top: `${top / dpr}px`,
    width: `${width / dpr}px`, height: `${height / dpr}px`,
  });
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  paintSize = [width, height];
  const crt = look.crt && crtFits(width, height);
  const told = crtFits(width, height) !== crtFitted;
  crtDrawn = crt;
  crtFitted = crtFits(width, height);
  painter?.resize(width, height, crt);
  demo.layout = { left, top, width, height, devicePixelRatio: dpr, look: { ...look }, crt };
  if (told) tellView();
}

// The look changed: laid out and drawn again at the next refresh.
export function relayout() {
  layoutPending = true;
  framePending = true;
  schedulePresent();
}

// Newest-frame presentation: frames arrive at the emulated 70.086 Hz, each
// refresh of the browser shows the newest complete one. Nothing runs at a
// refresh with nothing new: a paused, unchanged picture costs nothing.
export function schedulePresent() {
  if (presentScheduled) return;
  presentScheduled = true;
  requestAnimationFrame(present);
}

function present(now) {
  presentScheduled = false;
  watchPresenting(now);
  if (layoutPending) {
    layoutPending = false;
    placePicture();
    // Before the first frame the monitor's black shows through.
    framePending = painter !== null || framePixels !== BLACK;
  }
  if (framePending) {
    framePending = false;
    ensurePainter();
    const began = performance.now();
    painter.draw(framePixels);
    shownPixels = framePixels;
    demo.drawing.count++;
    demo.drawing.ms += performance.now() - began;
    if (demo.frame >= 0 && demo.shownFrame !== demo.frame) {
      const first = demo.shownFrame < 0;
      demo.shownFrame = demo.frame;
      demo.framesShown++;
      if (first) updateControls();
    }
  }
  for (const paint of afterPresent) paint();
  updateReadouts();
}

// A zoom changes the device pixel ratio without resizing the viewport.
let watchedRatio = null;
function watchPixelRatio() {
  watchedRatio?.removeEventListener('change', watchPixelRatio);
  watchedRatio = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
  watchedRatio.addEventListener('change', watchPixelRatio);
  layoutPending = true;
  schedulePresent();
}

// Lays the picture out again whenever its box or the pixel ratio changes.
export function installPicture() {
  new ResizeObserver(() => { layoutPending = true; schedulePresent(); }).observe(screenEl);
  watchPixelRatio();
}
