// Make it yours.
//
// A user's files become the demo's data files in the worker's module
// (browser_make.cpp: the same code as vgademo-make, with our own median
// cut for the picture); the page keeps them (in this tab's session
// storage, so that ?checksums in the tab runs on them too) and starts the
// demo again on them at the first scene they change. A file that cannot
// be used leaves the data as it was, with one line naming it.
import { $, showMessage } from './messages.js';
import { demo, worker, setWorker, dropCommands } from './state.js';
import { timeline } from './timeline.js';
import { setStartAt } from './options.js';
import { updateControls } from './readouts.js';
import { dropSeek } from './seeks.js';
import { focusPlayer } from './bindings.js';
import { fatal, start, forgetPreroll } from './session.js';
import { dropStandby, forgetMain } from './standby.js';
import { moduleFiles, startWorker } from './loading.js';
import { zipStored } from './zip.js';
import { refusal, shortWarning, sizeText, STORE_MAX_BYTES } from './file_limits.js';
import { tabGet, tabRemove, tabSet } from './tab_storage.js';

export const DATA_FILES = { 'plavik.dat': 'swarm', 'kelvine.dat': 'cloud', 'qurak.bmp': 'lens' };
const MADE_KEY = 'vgademo-made';
export const makePanel = $('make');
export let made = loadMade();        // name -> Uint8Array: the user's data files
let makeRequests = 0;
const pendingMakes = new Map();
demo.made = () => Object.keys(made);
demo.makeErrors = [];
demo.makeWarnings = [];       // data files played with the native run's warning
demo.makeRuns = 0;            // times the demo was started on changed data
demo.makeTimes = [];

function loadMade() {
  try {
    const stored = JSON.parse(tabGet(MADE_KEY) ?? '{}');
    return Object.fromEntries(Object.entries(stored).filter(([name]) => name in DATA_FILES)
      .map(([name, text]) => [name, Uint8Array.from(atob(text), (c) => c.charCodeAt(0))]));
  } catch {
    return {};
  }
}

function storeMade() {
  // Past what the tab's storage holds, nothing is turned to text: the data
  // plays, but ?checksums has the built-in data.
  const total = Object.values(made).reduce((sum, bytes) => sum + bytes.length, 0);
  if (total > STORE_MAX_BYTES) {
    tabRemove(MADE_KEY);
    return;
  }
  const stored = {};
  for (const [name, bytes] of Object.entries(made)) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    stored[name] = btoa(text);
  }
  // Too big for the tab's storage, or none: the data plays, but ?checksums
  // has the built-in data.
  if (!Object.keys(stored).length) tabRemove(MADE_KEY);
  else if (!tabSet(MADE_KEY, JSON.stringify(stored))) tabRemove(MADE_KEY);
}

function makeStatus(text) {
  $('make-status').textContent = text;
  showMessage(text);
}

function makeError(text) {
  demo.makeErrors.push(text);
  makeStatus(text);
}

// Asks the worker; resolves with its answer message.
function askWorker(message, transfer = []) {
  const id = ++makeRequests;
  return new Promise((resolve) => {
    if (!worker) {
      resolve({ error: 'the demo is starting again: try once it plays' });
      return;
    }
    pendingMakes.set(id, resolve);
    worker.postMessage({ ...message, id }, transfer);
  });
}
// The worker's answer to one of them.
export function answered(message) {
  pendingMakes.get(message.id)?.(message);
  pendingMakes.delete(message.id);
}

async function makeFile(kind, name, input) {
  const began = performance.now();
  const answer = await askWorker({ type: 'make', kind, name, input }, [input]);
  if (answer.error) throw new Error(answer.error);
  // From the request to the file made (the test prints them).
  demo.makeTimes.push({ name, ms: performance.now() - began });
  return new Uint8Array(answer.bytes);
}

const PICTURE = /\.(png|jpe?g|webp|gif)$/i;
const MODEL = /\.(obj|ply|stl)$/i;

// What a file becomes, by its name: the data file's name, or null.
function useOf(file) {
  const name = file.name.toLowerCase();
  if (name in DATA_FILES) return name;
  if (PICTURE.test(name)) return 'qurak.bmp';
  if (MODEL.test(name)) return 'kelvine.dat';
  return null;
}

async function takeFiles(files) {
  if (!worker || !moduleFiles) {
    makeError('the demo is not loaded yet: drop the files again once it plays');
    return;
  }
  const changed = [];
  const warnings = [];
  for (const file of files) {
    const name = useOf(file);
    if (!name) {
      makeError(`${file.name}: not a picture (.png, .jpg), a model (.obj, .ply, .stl) ` +
                `or a data file (${Object.keys(DATA_FILES).join(', ')})`);
      continue;
    }
    // Told by its size before a byte is read: a refused file leaves the
    // data as it was, and the next one is taken as if it had not come.
    const kind = name === file.name.toLowerCase() ? 'data' : name === 'qurak.bmp' ? 'picture' : 'model';
    const refused = refusal(kind, file.size);
    if (refused) {
      makeError(`${file.name}: ${refused}`);
      continue;
    }
    makeStatus(`reading ${file.name} (${sizeText(file.size)})`);
    try {
      const input = await file.arrayBuffer();
      if (kind === 'data') {
        made[name] = new Uint8Array(input);
        const short = shortWarning(name, input.byteLength);
        if (short) warnings.push(`${file.name} ${short}`);
      } else {
        made[name] = await makeFile(kind === 'picture' ? 2 : 1, name, input);
      }
      changed.push(name);
    } catch (error) {
      makeError(`${file.name}: ${error.message ?? error}`);
    }
  }
  demo.makeWarnings.push(...warnings);
  if (changed.length) {
    const failed = demo.makeErrors.length && files.length > changed.length;
    const played = `playing your ${changed.map((n) => DATA_FILES[n]).join(' and ')} data`;
    playMade(changed, failed ? null : warnings.length ? warnings.join('; ') : played);
  }
}

async function takeWords(event) {
  event.preventDefault();
  if (!worker || !moduleFiles) return;
  const words = [1, 2, 3].map((n) => $(`make-words-${n}`).value.trim());
  const encoded = new TextEncoder().encode(words.join('\0') + '\0');
  makeStatus('laying out the words');
  try {
    made['plavik.dat'] = await makeFile(0, 'plavik.dat', encoded.buffer);
    playMade(['plavik.dat'], 'playing your words');
  } catch (error) {
    makeError(error.message ?? String(error));
  }
}

// Starts the demo again on the data as it now is, at the first scene
// that changed (frame 0 for the built-in data).
function playMade(changed, text) {
  storeMade();
  const scenes = changed.map((name) => timeline.scenes.find((s) => s.name === DATA_FILES[name])?.first ?? 0);
  restartModule(scenes.length ? Math.min(...scenes) : 0);
  if (text) makeStatus(text);
}

async function restartModule(frame) {
  const { script, wasm, data } = moduleFiles;
  worker.terminate();
  setWorker(null);
  dropStandby();
  forgetMain();
  dropCommands('the demo started again');
  for (const resolve of pendingMakes.values()) resolve({ error: 'the demo started again' });
  pendingMakes.clear();
  demo.state = 'loading';
  demo.paused = false;
  demo.frame = -1;
  demo.checksums = [];
  demo.makeRuns++;
  dropSeek();
  forgetPreroll();
  $('end-screen').hidden = true;
  updateControls();
  try {
    await startWorker(script, wasm.slice(0), data.slice(0));
  } catch (error) {
    fatal(error.message ?? String(error));
    return;
  }
  sendMade();
  setStartAt(demo.mode === 'play' && frame > 0 ? frame : null);
  demo.state = 'ready';
  start();
}

export function sendMade() {
  if (Object.keys(made).length) worker.postMessage({ type: 'files', files: made });
}

function backToBuiltIn() {
  if (!worker || !moduleFiles) return;
  made = {};
  for (const n of [1, 2, 3]) $(`make-words-${n}`).value = '';
  playMade([], 'playing the built-in data');
}



async function saveData() {
  if (!worker || !moduleFiles) return;
  const answer = await askWorker({ type: 'read', names: Object.keys(DATA_FILES) });
  if (answer.error) { makeError(answer.error); return; }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(zipStored(answer.files));
  link.download = 'vgademo-data.zip';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  makeStatus('saved vgademo-data.zip: unpack it and play it with vgademo --data FOLDER');
}

let focusBeforeMake = null;
export function toggleMake(open = makePanel.hidden) {
  if (open === !makePanel.hidden) return;
  makePanel.hidden = !open;
  $('make-button').setAttribute('aria-expanded', String(open));
  if (open) {
    focusBeforeMake = document.activeElement;
    $('make-files').focus();
  } else if (focusBeforeMake instanceof HTMLElement && focusBeforeMake.isConnected) {
    focusBeforeMake.focus();
  } else {
    focusPlayer();
  }
}

// Files dragged over the page: the sign shows until they leave or drop.
let dragDepth = 0;
const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');

export function installMake() {
  $('make-button').addEventListener('click', (event) => { event.stopPropagation(); toggleMake(); });
  $('make-close').addEventListener('click', () => toggleMake(false));
  $('make-files').addEventListener('change', (event) => {
    takeFiles([...event.target.files]);
    event.target.value = '';
  });
  $('make-words').addEventListener('submit', takeWords);
  $('make-save').addEventListener('click', saveData);
  $('make-builtin').addEventListener('click', backToBuiltIn);
  makePanel.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') { toggleMake(false); event.preventDefault(); }
    // The panel's fields keep their keys from the player's.
    event.stopPropagation();
  });
  for (const event of ['click', 'dblclick', 'pointerdown', 'pointerup', 'touchstart', 'touchend'])
    makePanel.addEventListener(event, (e) => e.stopPropagation());

  document.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    dragDepth++;
    $('drop-zone').hidden = false;
  });
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('dragleave', (event) => {
    if (!carriesFiles(event)) return;
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) $('drop-zone').hidden = true;
  });
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    $('drop-zone').hidden = true;
    takeFiles([...event.dataTransfer.files]);
  });
}
