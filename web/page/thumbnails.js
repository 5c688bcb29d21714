// The timeline's thumbnails: over the bar's tooltip, the exact frame under
// the pointer as a small 4:3 picture. A worker of their own runs the module
// headless (--thumbnails) through the frames the bar can point at (one for
// each of its CSS pixels, by the tooltip's own rounding), made once when the
// pointer first comes to the bar and again when the bar's width changes;
// play and the page's main thread never wait for them. Until a frame's own
// has come, the nearest one made so far is shown.
import { $ } from './messages.js';
import { demo } from './state.js';
import { moduleFiles, spawnWorker } from './loading.js';
import { timeline } from './timeline.js';

export const THUMBNAIL_WIDTH = 160, THUMBNAIL_HEIGHT = 120;

const made = new Map();   // frame -> ImageData
let sorted = [];          // the frames made, in order (for the nearest)
let maker = null;
let madeFor = '';
demo.thumbnails = { wanted: 0, made: 0, firstMs: null, allMs: null };

// The frame the tooltip names for the pointer at clientX over the bar.
export function barFrame(clientX, box) {
  const share = Math.max(0, Math.min(1, (clientX - box.left) / box.width));
  return Math.round(share * (timeline.total - 1));
}

function barFrames(box) {
  const frames = new Set();
  for (let x = Math.floor(box.left); x <= Math.ceil(box.left + box.width); x++) frames.add(barFrame(x, box));
  for (const scene of timeline.scenes) frames.add(scene.first);
  return [...frames].sort((a, b) => a - b);
}

// Starts making the thumbnails for the bar as it is now (once per width).
export function keepThumbnails(bar) {
  const box = bar.getBoundingClientRect();
  const key = `${box.left} ${box.width}`;
  if (!moduleFiles || box.width <= 0 || key === madeFor) return;
  madeFor = key;
  maker?.terminate();
  made.clear();
  sorted = [];
  const frames = barFrames(box);
  const started = performance.now();
  demo.thumbnails = { wanted: frames.length, made: 0, firstMs: null, allMs: null };
  const spawned = spawnWorker(moduleFiles.script, moduleFiles.wasm.slice(0), moduleFiles.data.slice(0), () => {
    spawned.postMessage({ type: 'main', args: ['--thumbnails', String(THUMBNAIL_WIDTH), String(THUMBNAIL_HEIGHT),
                                               frames.join(',')] });
  }, () => {});
  maker = spawned;
  spawned.addEventListener('message', ({ data: message }) => {
    if (spawned !== maker) return;
    if (message.type === 'frame') {
      const bytes = new Uint8ClampedArray(message.rgba);
      made.set(message.number, new ImageData(bytes, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT));
      sorted.push(message.number);
      const counts = demo.thumbnails;
      counts.made++;
      counts.firstMs ??= performance.now() - started;
      if (counts.made === counts.wanted) counts.allMs = performance.now() - started;
      // Drawn only when it is nearer the pointer's frame than the one shown.
      const drawn = Number($('scrub-thumb').dataset.frame ?? -Infinity);
      if (shownFor !== null && Math.abs(message.number - shownFor) < Math.abs(drawn - shownFor))
        drawThumbnail(shownFor);
    } else if (message.type === 'finished') {
      spawned.terminate();
      if (maker === spawned) maker = null;
    }
  });
}

// The made frame nearest to frame (they come in order: a binary search).
function nearest(frame) {
  if (made.has(frame)) return frame;
  if (sorted.length === 0) return null;
  let low = 0, high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < frame) low = middle + 1;
    else high = middle;
  }
  if (low === sorted.length) return sorted[low - 1];
  if (low === 0) return sorted[0];
  return frame - sorted[low - 1] <= sorted[low] - frame ? sorted[low - 1] : sorted[low];
}

let shownFor = null;
// Shows the thumbnail of frame in the tooltip's picture (null: none).
export function drawThumbnail(frame) {
  const canvas = $('scrub-thumb');
  shownFor = frame;
  const at = frame === null ? null : nearest(frame);
  canvas.hidden = at === null;
  if (at === null) return;
  if (canvas.dataset.frame !== String(at)) {
    canvas.getContext('2d').putImageData(made.get(at), 0, 0);
    canvas.dataset.frame = String(at);
  }
}
