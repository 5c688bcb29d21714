// The picture on the screen: the newest frame received, shown sharp at the
// canvas's size once a refresh, and laid out again when the window, the
// zoom or the device pixel ratio changes.
import { webglPainter, canvasPainter } from './painter.js';
import { screenEl, monitor, canvas } from './messages.js';
import { params } from './options.js';
import { demo } from './state.js';
import { updateControls, updateReadouts } from './readouts.js';

const BLACK = new Uint8ClampedArray(new Uint32Array(320 * 200).fill(0xff000000).buffer);
let framePixels = BLACK;     // the newest frame received (RGBA)
export let shownPixels = BLACK;     // the frame on the canvas
let framePending = false;
let layoutPending = true;
let presentScheduled = false;

// A frame from the worker: shown at the next refresh.
export function takeFrame(rgba) {
  framePixels = new Uint8ClampedArray(rgba);
  framePending = true;
}

// Made at the first picture, not at load: a WebGL2 context and its shaders
// take a long task of their own (150 ms with a phone's CPU), which the
// start screen does not need.
let painter = null;
let paintSize = null;
function ensurePainter() {
  if (painter) return painter;
  try {
    if (!params.has('canvas2d')) painter = webglPainter(canvas);
  } catch (error) {
    console.warn(`no WebGL2 scale: ${error.message}`);
  }
  painter ??= canvasPainter(canvas);
  demo.renderer = painter.name;
  if (paintSize) painter.resize(...paintSize);
  return painter;
}

function placePicture() {
  const dpr = window.devicePixelRatio || 1;
  const boxW = screenEl.clientWidth, boxH = screenEl.clientHeight;
  const deviceW = Math.round(boxW * dpr), deviceH = Math.round(boxH * dpr);
  const aspect = params.has('square') ? 16 / 10 : 4 / 3;
  let width = Math.min(deviceW, Math.floor(deviceH * aspect));
  let height = Math.round(width / aspect);
  if (height > deviceH) {
    height = deviceH;
    width = Math.min(deviceW, Math.round(height * aspect));
  }
  width = Math.max(width, 1);
  height = Math.max(height, 1);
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
  painter?.resize(width, height);
  demo.layout = { left, top, width, height, devicePixelRatio: dpr };
}

// Newest-frame presentation: frames arrive at the emulated 70.086 Hz, each
// refresh of the browser shows the newest complete one. Nothing runs at a
// refresh with nothing new: a paused, unchanged picture costs nothing.
export function schedulePresent() {
  if (presentScheduled) return;
  presentScheduled = true;
  requestAnimationFrame(present);
}

function present() {
  presentScheduled = false;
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
