// The seek on its way, as the page records it (demo.seeking, the busy
// sign, demo.seekTimes): from the playing module's reports alone. A report
// is the module's state after a control, or with a frame or a hold; each
// says which of the page's controls the module had taken by then (seq).
// Only a report on the latest control counts: one from before it (a
// frame on its way while a key was sent, the second module's own reports
// from before it took over) says nothing of where that control leads.
//
// A seek is on its way while such a report says the module seeks (also to
// the frame it shows: it shows that frame again); a newer target overtakes
// the older one, which is then never told apart. It has arrived when a
// report says the module no longer seeks and shows the frame its controls
// lead to (a step given after the seek included): the module counts a
// frame as shown as it hands it over, so the report that comes with that
// frame says so.
import { $ } from './messages.js';
import { demo, latestControl, reportedOnLatest } from './state.js';

const BUSY_AFTER_MS = 150;

let pending = null;   // { target, began } while a seek is on its way
let busyTimer = null;

// The frame the seek on its way goes to, or null.
export const seekTarget = () => pending?.target ?? null;

// A seek to `target` begins (or takes the place of the one on its way,
// whose request time it keeps: the wait a person sees began there).
export function beginSeek(target, began = performance.now()) {
  if (pending) {
    pending.target = target;
    return;
  }
  pending = { target, began };
  demo.seeking = true;
  clearTimeout(busyTimer);
  busyTimer = setTimeout(() => {
    if (!demo.seeking) return;
    $('busy').hidden = false;
    demo.busySigns++;
  }, BUSY_AFTER_MS);
}

function endSeek(arrived) {
  // From the first request to the frame's arrival (the benchmark reads it).
  if (arrived) demo.seekTimes.push(performance.now() - pending.began);
  pending = null;
  demo.seeking = false;
  clearTimeout(busyTimer);
  $('busy').hidden = true;
}

// No seek is on its way any longer (the demo ended or starts again).
export function dropSeek() {
  if (pending) endSeek(false);
}

// A report of the playing module (its state: null when it runs no
// session): true when it sets a new target (for the page's choice of the
// module that plays it).
export function noteSeek(state, seq) {
  if (seq !== latestControl()) return false;
  const requested = reportedOnLatest();
  if (!state) return false;
  if (state.seeking) {
    if (pending?.target === state.position) return false;
    beginSeek(state.position, requested ?? performance.now());
    return true;
  }
  // Arrived where the controls lead: steps given after the seek may still
  // be on their way (paused, the module aims one frame on and shows it
  // next). Before the first frame the module shows nothing it was asked for.
  if (pending && demo.frame >= 0 && state.frame === state.position) endSeek(true);
  return false;
}
