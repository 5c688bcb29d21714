// The CRT look, as the window draws it (displays/window/crt_mask.cpp), in
// the presentation only: each VGA row is brightest in its middle and dark
// towards its edges (the beam's scanline), and each output column favours
// red, green or blue in turn (an aperture grille). A channel v under a
// factor 128 + d (in 1/128) becomes v + (d * v * (255 - v) / 255) / 128 in
// 16-bit integer steps: mid tones take the factor, black and white stay,
// and the factors average 1, so the picture keeps its brightness. Only
// applied when a VGA pixel is at least 3 output pixels tall.

const PHASES = 8;
const GAP_LEVEL = 0.15;
const MOST_ROW = 1.6;
const OWN_CHANNEL = 141, OTHER_CHANNEL = 122;
export const DELTA_LEAST = -100, DELTA_MOST = 75;

// True when the picture is large enough for the effect (3x and more).
export const crtFits = (width, height) => height >= 600 && width >= 960;

// The phase of output row y of a picture `height` rows tall: which eighth
// of its VGA row it sits in (exact: (y + 0.5) * 200 / height, its fraction).
export const rowPhase = (y, height) => Math.floor((((2 * y + 1) * 100) % height) * PHASES / height);

// A row phase's factor in 1/128: the levels scaled so that the rows of
// the picture average 1.
export function phaseFactors(height) {
  const level = Array.from({ length: PHASES },
                           (_, p) => GAP_LEVEL + (1 - GAP_LEVEL) * Math.sin(Math.PI * (p + 0.5) / PHASES));
  let sum = 0;
  for (let y = 0; y < height; y++) sum += level[rowPhase(y, height)];
  const scale = height > 0 ? height / sum : 1;
  return level.map((l) => Math.round(Math.min(l * scale, MOST_ROW) * 128));
}

// The factor - 128 of channel c (0 red, 1 green, 2 blue) in column x under
// a row factor.
export const delta = (x, c, rowFactor) => Math.max(DELTA_LEAST, Math.min(DELTA_MOST,
  (((x % 3 === c ? OWN_CHANNEL : OTHER_CHANNEL) * rowFactor) >> 7) - 128));

// One channel under a factor of 128 + d.
export const masked = (v, d) => v + (((((v * (255 - v)) >> 6) * d) + 256) >> 9);

// For the script's painter: per phase, each byte's d of a row of `width`
// RGBA pixels (alpha: 0), and every masked(v, d) (index (d - DELTA_LEAST)
// * 256 + v), so that a pixel costs three look-ups.
export function crtTables(width, height) {
  const factors = phaseFactors(height);
  const rows = factors.map((factor) => {
    const offsets = new Uint16Array(width * 4);
    for (let x = 0; x < width; x++)
      for (let c = 0; c < 3; c++) offsets[x * 4 + c] = (delta(x, c, factor) - DELTA_LEAST) * 256;
    return offsets;
  });
  const curve = new Uint8Array((DELTA_MOST - DELTA_LEAST + 1) * 256);
  for (let d = DELTA_LEAST; d <= DELTA_MOST; d++)
    for (let v = 0; v < 256; v++) curve[(d - DELTA_LEAST) * 256 + v] = masked(v, d);
  return { factors, rows, curve };
}

// The picture (RGBA, width x height) under the mask, in place.
export function applyCrt(pixels, width, height, tables) {
  const { rows, curve } = tables;
  for (let y = 0; y < height; y++) {
    const offsets = rows[rowPhase(y, height)];
    const row = y * width * 4;
    for (let i = 0; i < width * 4; i += 4) {
      pixels[row + i] = curve[offsets[i] + pixels[row + i]];
      pixels[row + i + 1] = curve[offsets[i + 1] + pixels[row + i + 1]];
      pixels[row + i + 2] = curve[offsets[i + 2] + pixels[row + i + 2]];
    }
  }
}
