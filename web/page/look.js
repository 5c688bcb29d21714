// The picture's look as the module's view has it (browser_player.cpp): the
// CRT look, square pixels (16:10) and the whole-factor scale, switched by
// the same keys and commands as in the window (c, A, n) and drawn by the
// painter alone: no frame, saved picture, checksum or clip sees them. The
// page tells the playing module its switches (and whether the picture is
// large enough for the CRT look) before a run and after a takeover, so
// that its properties and messages say what the page shows.
import { osd } from './messages.js';
import { worker } from './state.js';
import { params } from './options.js';
import { relayout, crtFitting } from './picture.js';

export const look = { crt: false, square: false, integer: false };

// ?square: square pixels from the start.
export function readLookOption() {
  look.square = params.has('square');
  document.body.classList.toggle('square-pixels', look.square);
}

const FLAGS = { crt: 'crt', 'square-pixels': 'square', 'integer-scale': 'integer' };

// A switch the module's view set (its key, its command).
export function setLook(flag, on) {
  const name = FLAGS[flag];
  if (!name || look[name] === on) return;
  look[name] = on;
  document.body.classList.toggle('square-pixels', look.square);
  relayout();
}

// The page's own switches, to the playing module.
export function tellView() {
  worker?.postMessage({ type: 'view', fullscreen: document.fullscreenElement !== null, osd: !osd.hidden,
                        crt: look.crt, square: look.square, integer: look.integer, crtFits: crtFitting() });
}
