// The player's commands by name, the keys and buttons that give them, and
// the help dialog made from the table of keys.
import { $, monitor, controls, help, problemList } from './messages.js';
import { demo } from './state.js';
import {
  setPaused, step, seekBy, nextScene, previousScene, restart, setSpeed, abLoopMark, toggleLoop,
  toggleFullscreen, quit, toggleOsd, screenshot, copyLink, replay,
} from './player.js';
import { showBar } from './bar.js';
import { start } from './session.js';
import { makePanel, toggleMake } from './make.js';
import { copyEmbedCode } from './share.js';
import { keysWanted } from './embed.js';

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

// Every command a key or a button gives, by name.
const COMMANDS = {
  'pause': () => (demo.state === 'ready' ? start() : setPaused(!demo.paused)),
  'frame-step': () => step(1),
  'frame-back-step': () => step(-1),
  'seek 5': () => seekBy(5),
  'seek -5': () => seekBy(-5),
  'seek 60': () => seekBy(60),
  'seek -60': () => seekBy(-60),
  'seek 1': () => seekBy(1),
  'seek -1': () => seekBy(-1),
  'next-scene': nextScene,
  'previous-scene': previousScene,
  'restart': restart,
  'speed-up': () => setSpeed(demo.speed * 1.1),
  'speed-down': () => setSpeed(demo.speed / 1.1),
  'speed-double': () => setSpeed(demo.speed * 2),
  'speed-half': () => setSpeed(demo.speed / 2),
  'speed-reset': () => setSpeed(1),
  'ab-loop': abLoopMark,
  'loop': toggleLoop,
  'fullscreen': toggleFullscreen,
  'quit': quit,
  'progress': () => showBar(),
  'stats': toggleOsd,
  'help': () => toggleHelp(true),
  'screenshot': screenshot,
  'copy-link': copyLink,
  'copy-embed-code': copyEmbedCode,
  'make': () => toggleMake(),
};

// The keys (mpv's where mpv has one): key -> command -> what the help
// says. The help dialog is made from this table.
const KEYS = [
  [['Space', 'p'], 'pause', 'pause or play'],
  [['.'], 'frame-step', 'one frame on (pauses)'],
  [[','], 'frame-back-step', 'one frame back (pauses)'],
  [['ArrowRight'], 'seek 5', '5 seconds on'],
  [['ArrowLeft'], 'seek -5', '5 seconds back'],
  [['ArrowUp'], 'seek 60', '60 seconds on'],
  [['ArrowDown'], 'seek -60', '60 seconds back'],
  [['Shift+ArrowRight'], 'seek 1', '1 second on'],
  [['Shift+ArrowLeft'], 'seek -1', '1 second back'],
  [['Shift+ArrowUp'], 'seek 5', '5 seconds on'],
  [['Shift+ArrowDown'], 'seek -5', '5 seconds back'],
  [['PageUp'], 'next-scene', 'next scene'],
  [['PageDown'], 'previous-scene', 'start of this scene, or the one before'],
  [['Home'], 'restart', 'restart'],
  [[']'], 'speed-up', 'faster by a tenth'],
  [['['], 'speed-down', 'slower by a tenth'],
  [['}'], 'speed-double', 'twice as fast (up to 4\u00d7)'],
  [['{'], 'speed-half', 'half as fast (down to 1/8\u00d7)'],
  [['Backspace'], 'speed-reset', 'normal speed'],
  [['l'], 'ab-loop', 'A-B loop: mark A, mark B, clear'],
  [['L'], 'loop', 'loop the whole demo on or off'],
  [['f', 'F11'], 'fullscreen', 'fullscreen on or off (also a double-click)'],
  [['q'], 'quit', 'pause and leave fullscreen'],
  [['o', 'P'], 'progress', 'show the timeline'],
  [['i'], 'stats', 'frame, time and scene on the picture'],
  [['s', 'F12'], 'screenshot', 'save the frame as PNG'],
  [['c'], 'copy-link', 'copy a link to this moment (or this A-B loop)'],
  [['E'], 'copy-embed-code', 'copy the code that embeds the player in a page'],
  [['m'], 'make', 'make it yours: your words, model and picture'],
  [['?', 'F1'], 'help', 'this help (Esc closes it)'],
];
const KEY_COMMANDS = new Map(KEYS.flatMap(([keys, command]) => keys.map((key) => [key, command])));

const KEY_NAMES = { ' ': 'Space', ArrowRight: 'Right', ArrowLeft: 'Left', ArrowUp: 'Up', ArrowDown: 'Down',
                    PageUp: 'PgUp', PageDown: 'PgDn', Backspace: 'Backspace' };
function fillHelp() {
  const table = $('help-keys');
  table.textContent = '';
  for (const [keys, , text] of KEYS) {
    const row = table.insertRow();
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = keys.map((k) => k.split('+').map((part) => KEY_NAMES[part] ?? part).join('+')).join(', ');
    row.append(th);
    row.insertCell().textContent = text;
  }
}
const buttons = {
  pause: 'pause', step: 'frame-step', 'step-back': 'frame-back-step', restart: 'restart',
  slower: 'speed-half', faster: 'speed-double', loop: 'loop', screenshot: 'screenshot',
  'copy-link': 'copy-link', fullscreen: 'fullscreen',
};

// The buttons of the bar and the dialogs.
export function installButtons() {
  fillHelp();
  for (const [id, command] of Object.entries(buttons)) {
    $(id).addEventListener('click', (event) => {
      event.stopPropagation();
      COMMANDS[command]();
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

function keyName(event) {
  const key = event.key === ' ' ? 'Space' : event.key;
  // Shift is part of the name only where it is not already in the
  // character (Shift+l is L, Shift+ArrowLeft is its own key).
  return event.shiftKey && key.length > 1 && key !== 'Space' ? `Shift+${key}` : key;
}

function onKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  // Embedded: no key until the person has come to the player.
  if (!keysWanted()) return;
  // The make-it-yours panel's fields and buttons keep their own keys.
  if (makePanel.contains(event.target)) return;
  const name = keyName(event);
  // A focused button or the timeline keeps its own keys.
  if ((name === 'Space' || name === 'Enter') && event.target instanceof HTMLButtonElement) return;
  if (!help.hidden) {
    if (name === 'Escape' || name === '?' || name === 'F1') {
      toggleHelp(false);
      event.preventDefault();
    } else if (name === 'Tab' || name === 'Shift+Tab') {
      // The focus stays in the dialog: its one control.
      event.preventDefault();
      $('help-close').focus();
    }
    return;
  }
  const command = KEY_COMMANDS.get(name);
  if (!command) return;
  // F12 saves the frame and keeps the browser's own use of the key.
  if (name !== 'F12') event.preventDefault();
  COMMANDS[command]();
}

export function installKeys() {
  document.addEventListener('keydown', onKey, true);
}
