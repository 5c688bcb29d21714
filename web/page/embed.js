// ?embed: the player inside another site's page (an <iframe>). Only the
// picture, its start button and, on hover or a tap, the bar; no scrolling;
// no key taken before the player is clicked or focused. The embedding page
// drives it with postMessage: {command: [...], request_id} in, {request_id,
// error, data} out, to the sender's window only. By default any origin may
// ask, as the commands only play, pause, seek and read the player's state;
// ?embed-origin=ORIGIN takes them from that origin alone. Nothing else is
// accepted, and no command reads or writes a file.
import { demo } from './state.js';
import { params } from './options.js';
import { setPaused, run, abLoop } from './player.js';
import { start } from './session.js';
import { timeline } from './timeline.js';

export const embedded = params.has('embed');
const allowedOrigin = params.get('embed-origin');
// Keys count once the person has clicked, tapped or focused the player.
let engaged = !embedded;

export const keysWanted = () => engaged;
// Nor does it take the focus from the embedding page until then.
export const mayTakeFocus = () => engaged;

const seconds = (frame) => frame * timeline.rateDen / timeline.rateNum;

// Each command: what it does with its arguments, and its answer's data.
const EMBED_COMMANDS = {
  play: () => {
    if (demo.state === 'ready') start();
    else setPaused(false);
  },
  pause: () => setPaused(true),
  'cycle-pause': () => setPaused(!demo.paused),
  // The player's own seek (run/commands.cpp), to the exact frame.
  seek: (target, flags = 'absolute') => {
    const value = Number(target);
    if (!Number.isFinite(value)) throw new Error('seek wants a time in seconds');
    if (flags !== 'absolute' && flags !== 'relative') throw new Error('seek takes absolute or relative');
    run('seek', value, flags, 'exact');
  },
  get_property: (name) => {
    const properties = {
      'time-pos': () => (demo.shownFrame >= 0 ? seconds(demo.shownFrame) : null),
      duration: () => seconds(timeline.total),
      frame: () => (demo.shownFrame >= 0 ? demo.shownFrame : null),
      pause: () => demo.state !== 'running' || demo.paused,
      state: () => demo.state,
      'ab-loop-a': () => (abLoop.a === null ? null : seconds(abLoop.a)),
      'ab-loop-b': () => (abLoop.b === null ? null : seconds(abLoop.b)),
    };
    if (!Object.hasOwn(properties, name)) throw new Error(`property unavailable: ${name}`);
    return properties[name]();
  },
};

function answer(message) {
  if (typeof message !== 'object' || message === null || !Array.isArray(message.command))
    return null;  // not ours: nothing is said back
  const [name, ...args] = message.command;
  const reply = { request_id: message.request_id ?? 0, error: 'success', data: null };
  if (typeof name !== 'string' || !Object.hasOwn(EMBED_COMMANDS, name)) {
    reply.error = `invalid command: ${String(name)}`;
    return reply;
  }
  try {
    const data = EMBED_COMMANDS[name](...args);
    if (data !== undefined) reply.data = data;
  } catch (error) {
    reply.error = error.message;
  }
  return reply;
}

export function installEmbed() {
  if (!embedded) return;
  document.documentElement.classList.add('embed');
  // (Not a focus the page gives itself: the start button's, while the
  // person is elsewhere on the embedding page.)
  document.addEventListener('pointerdown', () => { engaged = true; }, true);
  document.addEventListener('focusin', () => { if (document.hasFocus()) engaged = true; }, true);
  window.addEventListener('message', (event) => {
    if (allowedOrigin !== null && event.origin !== allowedOrigin) return;
    if (!event.source) return;
    const reply = answer(event.data);
    if (reply) event.source.postMessage(reply, event.origin === 'null' ? '*' : event.origin);
  });
}
