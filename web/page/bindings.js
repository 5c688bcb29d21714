// The page's keys and buttons: a key goes by its name in the bindings
// (run/command_table.cpp, the page's table: the window's with the page's
// differences and its own keys) to the module's command runner, as the
// window's keys go to its own; the help dialog is made from the same table.
// A key the table does not bind keeps the browser's use (Tab for the
// focus, Ctrl+R, ...); the help dialog and the make-it-yours panel keep
// their own keys while they are open.
import { $, monitor, controls, help, problemList } from './messages.js';
import { demo } from './state.js';
import { pressKey, run, screenshot, copyLink, toggleFullscreen, replay } from './player.js';
import { showBar } from './bar.js';
import { start } from './session.js';
import { makePanel } from './make.js';
import { keysWanted } from './embed.js';
import { pageCommand } from './view.js';
import { cancelClip } from './clip.js';

// The bindings the module gives (browser_bindings): key -> command line,
// the help's rows, where the page differs from the window, and the range
// of speeds.
let bindings = { keys: {}, rows: [], differences: [], speeds: [1, 1] };
export const speedRange = () => bindings.speeds;
export function setBindings(table) {
  if (table) bindings = table;
  fillHelp();
}


// The help dialog holds the focus while it is open; Esc closes it.
let focusBeforeHelp = null;
export function toggleHelp(open = help.hidden) {
  if (open === !help.hidden) return;
  help.hidden = !open;
  if (open) {
    focusBeforeHelp = document.activeElement;
    // At its top, its title and first keys in view: the focus on Close
    // would scroll it to its bottom.
    $('help-close').focus({ preventScroll: true });
    help.scrollTop = 0;
  } else if (focusBeforeHelp instanceof HTMLElement && focusBeforeHelp.isConnected) {
    focusBeforeHelp.focus();
  } else {
    focusPlayer();
  }
}

export function focusPlayer() {
  if (demo.state === 'ready') $('start').focus();
  else if (demo.state === 'finished') $('replay').focus();
  else monitor.focus();
}

function fillHelp() {
  const table = $('help-keys');
  table.textContent = '';
  const row = (keys, text) => {
    const tr = table.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = keys;
    tr.append(th);
    tr.insertCell().textContent = text;
  };
  // (The mouse's rows are the window's: the page's mouse is its own, the
  // bar and the picture's clicks and taps.)
  for (const { keys, help: text } of bindings.rows) {
    const shown = keys.filter((key) => !key.includes('click') && !key.includes('wheel'));
    if (shown.length) row(shown.join(', '), text);
  }
  row('0-9, Enter', 'go to the frame typed (Backspace takes a digit back, Esc drops it)');
}

// The buttons give the commands the keys give.
const buttons = {
  pause: () => run('cycle', 'pause'),
  step: () => run('frame-step'),
  'step-back': () => run('frame-back-step'),
  restart: () => (demo.state === 'finished' ? replay() : run('seek', 0, 'absolute')),
  slower: () => run('multiply', 'speed', 0.5),
  faster: () => run('multiply', 'speed', 2),
  loop: () => run('cycle-values', 'loop-file', 'inf', 'no'),
  screenshot,
  'copy-link': copyLink,
  clip: () => run('clip-to-file'),
  // (The table's page command, at once: the clipboard wants the click.)
  'embed-code': () => pageCommand('copy-embed-code')(),
  fullscreen: toggleFullscreen,
};

// The buttons of the bar and the dialogs.
export function installButtons() {
  fillHelp();
  for (const [id, action] of Object.entries(buttons)) {
    $(id).addEventListener('click', (event) => {
      event.stopPropagation();
      action();
      showBar();
    });
  }
  $('help-button').addEventListener('click', () => toggleHelp(true));
  $('help-close').addEventListener('click', () => toggleHelp(false));
  $('replay').addEventListener('click', () => replay());
  $('start').addEventListener('click', () => start());
  $('reload').addEventListener('click', () => location.reload());
  $('banner-close').addEventListener('click', () => { problemList.hidden = true; $('banner').hidden = true; });
  // A double-click on the start button starts only.
  $('start-screen').addEventListener('dblclick', (event) => event.stopPropagation());
  controls.addEventListener('dblclick', (event) => event.stopPropagation());
  help.addEventListener('dblclick', (event) => event.stopPropagation());
}

// The bindings' name of a key as the browser reports it: a printable key
// is the character it types in the user's layout ("?" on any layout that
// has one), the others by name ("Right", "PgUp", "Esc"); Shift is part of
// a name only where it is not in the character ("Shift+Left", "L").
const NAMED = { ' ': 'Space', ArrowRight: 'Right', ArrowLeft: 'Left', ArrowUp: 'Up', ArrowDown: 'Down',
                PageUp: 'PgUp', PageDown: 'PgDn', Escape: 'Esc' };
export function keyName(event) {
  const named = NAMED[event.key] ?? event.key;
  const printable = event.key.length === 1 && event.key !== ' ';
  let name = printable ? event.key : named;
  if (event.shiftKey && !printable) name = `Shift+${name}`;
  if (event.altKey) name = `Alt+${name}`;
  if (event.ctrlKey) name = `Ctrl+${printable ? event.key.toLowerCase() : name}`;
  return name;
}

function onKey(event) {
  if (event.metaKey) return;
  // Embedded: no key until the person has come to the player.
  if (!keysWanted()) return;
  // The make-it-yours panel's fields and buttons keep their own keys.
  if (makePanel.contains(event.target)) return;
  const name = keyName(event);
  // A focused button or the timeline keeps its own keys.
  if ((name === 'Space' || name === 'Enter') && event.target instanceof HTMLButtonElement) return;
  if (!help.hidden) {
    if (name === 'Esc' || name === '?' || name === 'F1') {
      toggleHelp(false);
      event.preventDefault();
    } else if (name === 'Tab' || name === 'Shift+Tab') {
      // The focus stays in the dialog: its one control.
      event.preventDefault();
      $('help-close').focus();
    }
    return;
  }
  // Esc stops a clip being written first.
  if (name === 'Esc' && cancelClip()) {
    event.preventDefault();
    return;
  }
  const line = bindings.keys[name];
  const typing = /^[0-9]$/.test(name) || (demo.typed && ['Enter', 'Backspace', 'Esc'].includes(name));
  if (line === undefined && !typing) return;
  // A key the browser also uses keeps that use (F12: the developer tools;
  // Ctrl and Alt combinations the page does not bind never come here).
  if (name !== 'F12') event.preventDefault();
  // The page's own commands act at once, at the start screen too, while
  // the key's user activation lasts (the clipboard asks for it).
  if (pageCommand(line)) {
    pageCommand(line)();
    return;
  }
  // Before the start the pause key starts; a fullscreen key acts at once,
  // while the key's user activation lasts.
  if (demo.state === 'ready') {
    if (line === 'cycle pause') start();
    return;
  }
  if (line === 'cycle fullscreen' && demo.mode === 'play') {
    toggleFullscreen();
    return;
  }
  pressKey(name, event.repeat);
}

export function installKeys() {
  document.addEventListener('keydown', onKey, true);
}
