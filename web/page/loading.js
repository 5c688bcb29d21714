// Loading: the site's files fetched with a progress figure, the demo's
// worker started on them, the timeline taken from the module, then the
// start screen.
import { $, reportError } from './messages.js';
import { demo, worker, setWorker, setExports } from './state.js';
import { timeline, parseTimeline, setTimeline } from './timeline.js';
import { checkFrameOptions } from './options.js';
import { applyLoopOption } from './share.js';
import { updateControls, markScenes } from './readouts.js';
import { fromWorker, fatal, ready } from './session.js';
import { isStandby, fromStandby, dropStandby } from './standby.js';
import { sendMade } from './make.js';
import { setBindings } from './bindings.js';

export function fail(text, ...nodes) {
  demo.state = 'failed';
  $('loading').hidden = true;
  $('start-screen').hidden = true;
  reportError(text, ...nodes);
  updateControls();
}

// The site's file names (content-hashed by web/build.sh) and sizes.
const siteFiles = JSON.parse(document.getElementById('site-files').textContent);
export const fileName = (name) => siteFiles[name] ?? name;

// The module's script, wasm and data, to start it again.
export let moduleFiles = null;

// Fetches a file, counting its bytes into the progress figure.
async function fetchCounted(name, progress) {
  const url = fileName(name);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  const known = siteFiles.sizes?.[name];
  const length = Number(response.headers.get('Content-Length'));
  const size = known ?? (response.headers.get('Content-Encoding') ? 0 : length);
  progress.add(size, 0);
  if (!response.body) {
    const buffer = await response.arrayBuffer();
    progress.add(0, buffer.byteLength);
    return buffer;
  }
  const reader = response.body.getReader();
  const chunks = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    received += value.byteLength;
    progress.add(0, value.byteLength);
  }
  const bytes = new Uint8Array(received);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes.buffer;
}

const progress = {
  add(total, bytes) {
    demo.loaded.total += total;
    demo.loaded.bytes += bytes;
    const kb = (n) => Math.round(n / 1024);
    const { bytes: got, total: all } = demo.loaded;
    $('loading-text').textContent = all >= got && all > 0
      ? `loading ${kb(got)} of ${kb(all)} KB (${Math.floor(got / all * 100)} %)`
      : `loading ${kb(got)} KB`;
    if (all >= got && all > 0) $('loading-bar').value = got / all;
  },
};

// The module's own timeline, else the site's timeline.txt, else the
// fallback above.
async function loadTimeline() {
  if (!siteFiles['timeline.txt']) return null;
  try {
    const response = await fetch(fileName('timeline.txt'));
    if (response.ok) return parseTimeline(await response.text());
  } catch {
    // The fallback serves.
  }
  return null;
}

// Starts the demo's worker with the module's files; resolves with what
// the module says it has.
export function startWorker(script, wasm, data) {
  return new Promise((resolve, reject) => {
    setWorker(spawnWorker(script, wasm, data, resolve, (text) => {
      if (demo.state === 'loading') reject(new Error(text));
      else fatal(text);
    }));
  });
}

// A worker with the module loaded; what it says goes to the page while it
// is the playing one, else to the standby (below).
export function spawnWorker(script, wasm, data, onReady, onError) {
  const spawned = new Worker(fileName('worker.js'));
  spawned.addEventListener('message', ({ data: message }) => {
    if (message.type === 'ready') onReady(message);
    else if (spawned === worker || ['made', 'read', 'answer'].includes(message.type)) fromWorker[message.type]?.(message);
    else if (isStandby(spawned)) fromStandby(message);
  });
  spawned.addEventListener('error', (event) => {
    event.preventDefault();
    const text = event.message || 'the demo\'s worker failed';
    if (spawned === worker) onError(text);
    else if (isStandby(spawned)) dropStandby(text);
  });
  spawned.postMessage({ type: 'load', script, wasm, data }, [wasm, data]);
  return spawned;
}

export async function load() {
  $('loading').hidden = false;
  progress.add(0, 0);
  // The module's files (over 500 KB) are asked for once the start screen
  // has been painted: asked for earlier, they compete with its first paint
  // on a slow network.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const timelineFile = loadTimeline();
  const wasm = fetchCounted('demo.wasm', progress);
  const data = fetchCounted('demo.data', progress);
  const script = fetchCounted('demo.js', progress);
  const [wasmBytes, dataBytes, scriptBytes] = await Promise.all([wasm, data, script]);
  $('loading-text').textContent = 'starting';
  const scriptUrl = URL.createObjectURL(new Blob([scriptBytes], { type: 'text/javascript' }));
  moduleFiles = { script: scriptUrl, wasm: wasmBytes, data: dataBytes };
  const module = await startWorker(scriptUrl, wasmBytes.slice(0), dataBytes.slice(0));
  sendMade();
  setExports(module.exports);
  setBindings(module.bindings);
  setTimeline((module.timeline && parseTimeline(module.timeline)) ?? (await timelineFile) ?? timeline);
  demo.timelineSource = module.timeline ? 'module' : 'file or fallback';
  $('loading').hidden = true;
  markScenes();
  checkFrameOptions();
  applyLoopOption();
  ready();
}
