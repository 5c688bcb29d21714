// The study view's drawing (study.js holds its state): the palette grid
// with this frame's changed entries outlined, the palette strip, the
// false-colour or changes picture over the frame's, and the marks of the
// particles', points' and lenses' positions. Everything is drawn on
// canvases of its own over the picture; the picture's canvas and the frame
// it shows are never touched.

const CHANGED = 0xffffffff;     // the outline of a changed entry (RGBA bytes as a little-endian word)
const MARK = '#00ff00';         // a particle or a drawn point
const LENS_MARK = '#00ffff';

// The grid: 16 x 16 cells of `cell` pixels, entry 0 top left, row by row,
// each cell its entry's colour, a changed one outlined in white.
let gridImage = null;
export function paintGrid(gridCanvas, palette, changed, cell) {
  const size = 16 * cell;
  if (gridCanvas.width !== size) {
    gridCanvas.width = size;
    gridCanvas.height = size;
    gridImage = null;
  }
  if (!gridImage || gridImage.width !== size) gridImage = new ImageData(size, size);
  const out = new Uint32Array(gridImage.data.buffer);
  const colours = new Uint32Array(palette.buffer, palette.byteOffset, 256);
  for (let y = 0; y < size; y++) {
    const row = (y / cell | 0) * 16, at = y * size;
    for (let cx = 0; cx < 16; cx++) out.fill(colours[row + cx], at + cx * cell, at + (cx + 1) * cell);
  }
  const b = Math.max(1, Math.floor(cell / 6));
  for (const e of changed) {
    const x0 = (e % 16) * cell, y0 = Math.floor(e / 16) * cell;
    for (let y = y0; y < y0 + cell; y++) {
      const edge = y < y0 + b || y >= y0 + cell - b;
      if (edge) out.fill(CHANGED, y * size + x0, y * size + x0 + cell);
      else {
        out.fill(CHANGED, y * size + x0, y * size + x0 + b);
        out.fill(CHANGED, y * size + x0 + cell - b, y * size + x0 + cell);
      }
    }
  }
  gridCanvas.getContext('2d').putImageData(gridImage, 0, 0);
}

// The strip: a row a sampled frame, newest on top, the 256 entries across;
// rows not kept yet (after a seek) stay dark.
export function paintStrip(stripCanvas, strip, rows, allRows) {
  if (stripCanvas.width !== 256 || stripCanvas.height !== allRows) {
    stripCanvas.width = 256;
    stripCanvas.height = allRows;
  }
  const context = stripCanvas.getContext('2d');
  if (rows > 0) context.putImageData(new ImageData(new Uint8ClampedArray(strip.buffer, strip.byteOffset, rows * 1024), 256, rows), 0, 0);
  if (rows < allRows) {
    context.fillStyle = '#000';
    context.fillRect(0, rows, 256, allRows - rows);
  }
}

// The false-colour or changes picture, 320 x 200, over the frame's.
export function paintOver(overCanvas, picture) {
  overCanvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(picture), 320, 200), 0, 0);
}

// The marks, on a canvas of the picture's size in device pixels: a cross
// on each particle's glow and each drawn point, a box round each lens with
// a cross at its centre ([x, y, ...] and [x, y, box x, box y, w, h, ...] in
// the frame's pixels).
export function paintMarks(marksCanvas, width, height, marks) {
  if (marksCanvas.width !== width || marksCanvas.height !== height) {
    marksCanvas.width = width;
    marksCanvas.height = height;
  }
  // Drawn by the CPU (a canvas kept in memory, not the GPU's): a few
  // hundred small rectangles a frame cost a software GPU more than they
  // cost the CPU, and SwiftShader or a phone's GPU then misses refreshes.
  const context = marksCanvas.getContext('2d', { willReadFrequently: true });
  context.clearRect(0, 0, width, height);
  if (!marks) return;
  const m = Math.max(1, Math.floor(width / 320));
  const sx = width / 320, sy = height / 200;
  const crosses = (list, step, colour) => {
    context.beginPath();
    for (let i = 0; i + 1 < list.length; i += step) {
      const px = list[i], py = list[i + 1];
      if (px < 0 || px >= 320 || py < 0 || py >= 200) continue;
      const x = Math.floor(px * sx), y = Math.floor(py * sy);
      context.rect(x - m, y, 3 * m, m);
      context.rect(x, y - m, m, 3 * m);
    }
    context.fillStyle = colour;
    context.fill();
  };
  crosses(marks.crosses, 2, MARK);
  const lenses = marks.lenses;
  if (lenses.length) {
    context.strokeStyle = LENS_MARK;
    context.lineWidth = m;
    context.beginPath();
    for (let i = 0; i + 5 < lenses.length; i += 6) {
      const left = Math.max(0, lenses[i + 2]), top = Math.max(0, lenses[i + 3]);
      const right = Math.min(320, lenses[i + 2] + lenses[i + 4]), bottom = Math.min(200, lenses[i + 3] + lenses[i + 5]);
      if (left >= right || top >= bottom) continue;
      context.rect(Math.floor(left * sx) + m / 2, Math.floor(top * sy) + m / 2,
                   Math.floor((right - left) * sx) - m, Math.floor((bottom - top) * sy) - m);
    }
    context.stroke();
    crosses(lenses, 6, LENS_MARK);
  }
}
