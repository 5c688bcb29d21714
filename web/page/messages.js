// The page's elements and what it tells: the message line, the list of
// problems with the URL, and the short flash on the picture.
import { demo } from './state.js';

export const $ = (id) => document.getElementById(id);
export const screenEl = $('screen');
export const monitor = $('monitor');
export let canvas = $('picture');
// A canvas without a context in place of the picture's (the 2D painter
// cannot draw on one that has had WebGL2's).
export function freshCanvas() {
  const next = canvas.cloneNode(false);
  canvas.replaceWith(next);
  canvas = next;
  return next;
}
export const textMode = $('text-mode');
const message = $('message');
export const problemList = $('problems');
export const controls = $('controls');
export const scrubber = $('scrubber');
export const osd = $('osd');
export const help = $('help');

export function showMessage(text, ...nodes) {
  message.textContent = text;
  message.append(...nodes);
}

export function reportError(text, ...nodes) {
  demo.errors.push(text);
  console.error(text);
  showMessage(text, ...nodes);
}

// Problems with the URL stay on the page as a list; the demo still runs
// without the option.
export function reportProblem(text) {
  demo.optionProblems.push(text);
  const item = document.createElement('li');
  item.textContent = text;
  problemList.append(item);
  problemList.hidden = false;
  $('banner').hidden = false;
}

export function code(text) {
  const element = document.createElement('code');
  element.textContent = text;
  return element;
}

// A short line on the picture (a key's effect), gone after two seconds.
let flashTimer = null;
export function flash(text) {
  const sign = $('flash');
  sign.textContent = text;
  sign.hidden = false;
  clearTimeout(flashTimer);
  flashTimer = setTimeout(() => { sign.hidden = true; }, 2000);
}
