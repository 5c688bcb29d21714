// The demo's own thread in the page: runs the WebAssembly module (the
// session and the demo logic) and posts every frame it shows, whole, to the
// page, which presents the newest at its refresh. The page's controls come
// in as messages and call the module's exported browser_* functions while
// the demo sleeps in a wait, as a window player's thread would. Nothing the
// demo does here can hold up the page's input or drawing.
//
// Messages in:  {type: 'load', script, wasm, data}   the module's files
//               {type: 'main', args}                 run the demo
//               {type: 'call', name, args}           an exported control (browser_begin)
//               {type: 'press', key, repeat, seq}    a key by the bindings' name (held: repeat)
//               {type: 'command', id, args, seq}     a JSON command (mpv's IPC); answered
//               {type: 'seekTo', frame, seq}         the timeline's seek
//                 (seq: the page's number of the control; every report after
//                 it says the latest taken)
//               {type: 'view', fullscreen, osd, crt, square, integer, crtFits}
//                                                    the page's own switches as they are
//               {type: 'seq', seq}                   the page's latest control (this module plays now)
//               {type: 'studyPointer', x, y}         the picture's pixel under the pointer (x < 0: none)
//               {type: 'studyMode', mode}            the study view's mode (a takeover)
//               {type: 'fail', text}                 the next frame's call throws (tests)
//               {type: 'files', files}               data files (name -> bytes) put in /data before main
//               {type: 'make', id, kind, name, input} make a data file (browser_make.cpp)
//               {type: 'read', id, names}            the data files the demo plays
//               {type: 'encode', first, last, container, codec, width, height, muxer}
//                                                    a WebM or MP4 clip of frames first..last
//                                                    through WebCodecs (muxer: the muxer's script)
// Messages out: {type: 'ready', exports, timeline, bindings} | {type: 'mode', mode}
//               {type: 'frame', number, rgba, stats, state, seq} | {type: 'checksums', text}
//               {type: 'print', text} | {type: 'printErr', text}
//               {type: 'held', frame, state, seq} (the clock holds it; -1: at the end)
//               {type: 'prerolled'} (every scene start is known; main's --preroll)
//               {type: 'finished', status} | {type: 'fatal', text}
//               {type: 'made', id, name, bytes} | {type: 'made', id, error}
//               {type: 'clip-progress', done, planned} | {type: 'clip-file', bytes} (main's --clip)
//               {type: 'read', id, files}
//               {type: 'state', state, pressed, seq} after a key or command (seq: the page's
//                                                    number of it): the player's state (a
//                                                    seek's cost in unseen frames)
//               {type: 'answer', id, answer}         {error, data}, as the IPC answers
//               {type: 'view', view}                 what only the page does (browser_player.cpp)
//               {type: 'study', info, palette, strip, rows, picture} the study view of the
//                                                    frame on the screen (browser_study.cpp)
'use strict';

let module = null;
let failNext = null;
let heldFrame = null;   // the frame the clock holds, as last told
let latestSeq = 0;      // the page's latest control taken (its seq)
let frameBytes = 320 * 200 * 4;  // of each frame's buffer, posted

// The pacing record: where each real-time frame was shown on the clock's
// refresh grid, the newest PACING_FRAMES, as the clock's figures gave it at
// the frame's capture: {frame, slot, missed, latenessMs, atMs, grid}. The
// browser tests read it here (self.demoPacing(), oldest first).
const PACING_FRAMES = 8192;
const pacing = [];
let pacingNext = 0;      // where the next entry goes once the ring is full
let pacingCounted = 0;   // the clock's real-time frames recorded so far

function recordPacing(number, stats) {
  const slot = stats?.slot;
  // Only a frame the clock captured just now (not a kept frame that a seek
  // shows at once).
  if (!slot || slot.slot < 0 || slot.frame !== number || stats.realtimeFrames <= pacingCounted) return;
  pacingCounted = stats.realtimeFrames;
  if (pacing.length < PACING_FRAMES) {
    pacing.push(slot);
  } else {
    pacing[pacingNext] = slot;
    pacingNext = (pacingNext + 1) % PACING_FRAMES;
  }
}
self.demoPacing = () => pacing.slice(pacingNext).concat(pacing.slice(0, pacingNext));

function post(message, transfer = []) {
  self.postMessage(message, transfer);
}

function fatal(error) {
  post({ type: 'fatal', text: String(error?.message ?? error) });
}

// The clock's figures: mean refresh interval, worst lateness, missed
// refreshes, frames in real time; the frames seeks played unseen; and where
// the latest real-time frame was shown on the refresh grid (slot: its
// number, the grid slot, the refreshes missed just before it, its lateness,
// the clock's time of its capture, the grid it was on: 0, then one more at
// each restart).
function clockStats() {
  const stat = module._browser_clock_stat;
  if (typeof stat !== 'function') return null;
  return { meanIntervalMs: stat(0), worstLatenessMs: stat(1), missedRefreshes: stat(2), realtimeFrames: stat(3),
           unseenFrames: stat(4),
           slot: { frame: stat(5), slot: stat(6), missed: stat(7), latenessMs: stat(8), atMs: stat(9),
                   grid: stat(10) } };
}

// Texts to and from the module (browser_player.cpp): written into the room
// it gives, read up to their zero.
function toModule(text) {
  const bytes = new TextEncoder().encode(text);
  const pointer = module._browser_text(bytes.length + 1);
  module.HEAPU8.set(bytes, pointer);
  return pointer;
}
function fromModule(pointer) {
  let end = pointer;
  while (module.HEAPU8[end] !== 0) end++;
  return new TextDecoder().decode(module.HEAPU8.slice(pointer, end));
}

// The player's state (browser_player.cpp), and while a seek is on its way
// what it costs this module in frames played unseen.
function playerState() {
  if (typeof module?._browser_state !== 'function') return null;
  const state = JSON.parse(fromModule(module._browser_state(-1)));
  if (state?.seeking) state.cost = JSON.parse(fromModule(module._browser_state(state.position))).cost;
  return state;
}

// After a control: the hold is told again, the state goes to the page and
// a held clock looks again (browser_bridge.cpp's wait) once the controls
// already queued are taken: woken at once, the demo would play each of a
// batch in turn (the second module's takeover sends its frame, then the
// seek's target: played one after the other, the first cost the whole
// swarm again).
let wakeQueued = false;
function wakeAfterQueued() {
  if (wakeQueued) return;
  wakeQueued = true;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    wakeQueued = false;
    module.demoWake?.();
  };
  channel.port2.postMessage(0);
}
function afterControl(fields = {}) {
  heldFrame = null;
  post({ type: 'state', state: playerState(), ...fields });
  wakeAfterQueued();
}

// A WebM or MP4 clip (page/clip.js): the module plays the frames headless
// (--clip-frames), each scaled by nearest pixels as the GIF clips are and
// encoded with the VGA's own timing (frame k at k * 1796/125875 s); the run
// waits for room in the encoder's queue after each.
let encoding = null;
const VGA_FRAME_US = 1796 / 125875 * 1e6;
const ENCODE_QUEUE = 8;

// The muxers: webm-muxer's, and mp4-muxer's with the VGA's own time scale
// (125875 a second, 1796 a frame: every frame at its exact time).
function openMuxer(container, codec, width, height) {
  if (container === 'mp4') {
    const target = new Mp4Muxer.ArrayBufferTarget();
    return { target, muxer: new Mp4Muxer.Muxer({ target, fastStart: 'in-memory',
                                                 video: { codec: 'avc', width, height, frameRate: 125875 } }) };
  }
  const target = new WebMMuxer.ArrayBufferTarget();
  return { target, muxer: new WebMMuxer.Muxer({
    target, video: { codec: codec.startsWith('vp09') ? 'V_VP9' : 'V_VP8', width, height, frameRate: 1e6 / VGA_FRAME_US },
  }) };
}

function startEncode({ first, last, container, codec, width, height, muxer: muxerScript }) {
  importScripts(muxerScript);
  const { target, muxer } = openMuxer(container, codec, width, height);
  const encoder = new VideoEncoder({
    output: (chunk, meta) => muxer.addVideoChunk(chunk, meta),
    error: (error) => fatal(`the clip's encoder failed: ${error.message}`),
  });
  encoder.configure({ codec, width, height, bitrate: 20e6, framerate: 1e6 / VGA_FRAME_US, latencyMode: 'quality' });
  const columns = Array.from({ length: width }, (_, x) => Math.floor(x * 320 / width));
  const rows = Array.from({ length: height }, (_, y) => Math.floor(y * 200 / height));
  encoding = { first, last, container, encoder, muxer, target, width, height, columns, rows, done: 0,
               total: last - first + 1, picture: new Uint32Array(width * height) };
  module.demoClipRoom = () => (encoder.encodeQueueSize < ENCODE_QUEUE ? null : new Promise((resolve) => {
    encoder.addEventListener('dequeue', function room() {
      if (encoder.encodeQueueSize >= ENCODE_QUEUE) return;
      encoder.removeEventListener('dequeue', room);
      resolve();
    });
  }));
  module.callMain(['--clip-frames', String(first), String(last)]);
}

function encodeFrame(rgba, number) {
  const e = encoding;
  const source = new Uint32Array(rgba.buffer, rgba.byteOffset, 320 * 200);
  for (let y = 0; y < e.height; y++) {
    const row = e.rows[y] * 320, out = y * e.width;
    for (let x = 0; x < e.width; x++) e.picture[out + x] = source[row + e.columns[x]];
  }
  // WebM's times are whole milliseconds (the muxer's scale, which it takes
  // by truncating): each frame at its VGA time to the nearest millisecond,
  // as the native recording's WebM. The MP4's scale is the VGA's own.
  const k = number - e.first;
  const at = e.container === 'mp4' ? (n) => Math.round(n * VGA_FRAME_US)
                                   : (n) => Math.round(n * VGA_FRAME_US / 1000) * 1000;
  const frame = new VideoFrame(e.picture, { format: 'RGBX', codedWidth: e.width, codedHeight: e.height,
                                            timestamp: at(k), duration: at(k + 1) - at(k) });
  // A key frame every 2 s, as players seek by them.
  e.encoder.encode(frame, { keyFrame: k % 140 === 0 });
  frame.close();
  e.done++;
  // Told at each whole percent: the page redraws its bar no more often.
  if (Math.floor(e.done * 100 / e.total) !== Math.floor((e.done - 1) * 100 / e.total))
    post({ type: 'clip-progress', done: e.done, planned: e.total });
}

async function finishEncode(status) {
  if (status !== 0) {
    post({ type: 'finished', status });
    return;
  }
  await encoding.encoder.flush();
  encoding.muxer.finalize();
  const bytes = encoding.target.buffer;
  post({ type: 'clip-file', bytes }, [bytes]);
}

function timelineText() {
  if (typeof module._browser_timeline !== 'function') return null;
  return fromModule(module._browser_timeline());
}

async function load({ script, wasm, data }) {
  importScripts(script);
  if (typeof createDemoModule !== 'function') throw new Error('demo.js holds no demo');
  module = await createDemoModule({
    noInitialRun: true,
    print: (text) => post({ type: 'print', text }),
    printErr: (text) => post({ type: 'printErr', text }),
    onAbort: (what) => fatal(what),
    getPreloadedPackage: () => data,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then(
        (result) => receive(result.instance, result.module),
        (error) => fatal(`the demo did not start: ${error.message}`));
      return {};
    },
    demoMode: (mode) => post({ type: 'mode', mode }),
    demoFrame(rgba, number) {
      if (encoding) {
        encodeFrame(rgba, number);
        return;
      }
      if (failNext !== null) {
        const text = failNext;
        failNext = null;
        throw new Error(text);
      }
      heldFrame = null;
      const copy = rgba.slice(0, frameBytes);
      const stats = clockStats();
      recordPacing(number, stats);
      post({ type: 'frame', number, rgba: copy.buffer, stats, state: playerState(), seq: latestSeq },
           [copy.buffer]);
    },
    demoHeld(frame) {
      if (frame !== heldFrame) post({ type: 'held', frame, state: playerState(), seq: latestSeq });
      heldFrame = frame;
    },
    demoPrerolled: () => post({ type: 'prerolled' }),
    demoView: (view) => post({ type: 'view', view: JSON.parse(view) }),
    demoStudy(info, palette, strip, rows, picture) {
      const copies = [palette.slice(), strip.slice(), picture?.slice()].filter(Boolean);
      post({ type: 'study', info: JSON.parse(info), palette: copies[0], strip: copies[1], rows,
             picture: copies[2] ?? null }, copies.map((copy) => copy.buffer));
    },
    demoChecksumLines: (text) => post({ type: 'checksums', text }),
    // A clip run (--clip): its pictures so far, then the whole file.
    demoClipProgress: (done, planned) => post({ type: 'clip-progress', done, planned }),
    demoClipFile: (bytes) => post({ type: 'clip-file', bytes: bytes.buffer }, [bytes.buffer]),
    demoFinished: (status) => {
      if (encoding) finishEncode(status).catch(fatal);
      else post({ type: 'finished', status, stats: clockStats() });
    },
  });
  const exports = Object.keys(module).filter((name) => name.startsWith('_browser_') && typeof module[name] === 'function')
    .map((name) => name.slice(1));
  const bindings = typeof module._browser_bindings === 'function' ? JSON.parse(fromModule(module._browser_bindings())) : null;
  post({ type: 'ready', exports, timeline: timelineText(), bindings });
}

// A user's own data file, made by the module while the demo sleeps in a
// wait; the demo goes on with its data until the page starts it again.
async function make({ id, kind, name, input }) {
  try {
    let bytes = input;
    if (kind === 2) bytes = await pictureInput(input);
    module.FS.mkdirTree('/make');
    module.FS.writeFile('/make/input', new Uint8Array(bytes));
    if (module._browser_make(kind) !== 0) {
      post({ type: 'made', id, error: new TextDecoder().decode(module.FS.readFile('/make/error')) });
      return;
    }
    const made = module.FS.readFile('/make/output');
    post({ type: 'made', id, name, bytes: made.buffer }, [made.buffer]);
  } catch (error) {
    post({ type: 'made', id, error: String(error?.message ?? error) });
  }
}

// The native tool's cap on a picture: 100 megapixels.
const PICTURE_MAX_PIXELS = 100e6;

// A picture's size from its header (PNG, JPEG, GIF, WebP), before anything
// is decoded: null when the header does not say.
function pictureHeaderSize(bytes) {
  const b = new Uint8Array(bytes);
  const be16 = (at) => (b[at] << 8) | b[at + 1];
  const le16 = (at) => b[at] | (b[at + 1] << 8);
  const le24 = (at) => b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
  const text = (at, n) => String.fromCharCode(...b.subarray(at, at + n));
  if (b.length >= 24 && b[0] === 0x89 && text(1, 3) === 'PNG' && text(12, 4) === 'IHDR')
    return { width: new DataView(b.buffer).getUint32(16), height: new DataView(b.buffer).getUint32(20) };
  if (b.length >= 10 && (text(0, 6) === 'GIF87a' || text(0, 6) === 'GIF89a'))
    return { width: le16(6), height: le16(8) };
  if (b.length >= 30 && text(0, 4) === 'RIFF' && text(8, 4) === 'WEBP') {
    const chunk = text(12, 4);
    if (chunk === 'VP8 ') return { width: le16(26) & 0x3fff, height: le16(28) & 0x3fff };
    if (chunk === 'VP8L') {
      const bits = (b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24)) >>> 0;
      return { width: 1 + (bits & 0x3fff), height: 1 + ((bits >>> 14) & 0x3fff) };
    }
    if (chunk === 'VP8X') return { width: 1 + le24(24), height: 1 + le24(27) };
    return null;
  }
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
    // Markers up to the first frame header (SOF0-15 but DHT, JPG and DAC).
    for (let at = 2; at + 9 <= b.length;) {
      if (b[at] !== 0xff) return null;
      const marker = b[at + 1];
      if (marker === 0xff) {
        at++;
        continue;
      }
      if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
        at += 2;
        continue;
      }
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc)
        return { width: be16(at + 7), height: be16(at + 5) };
      if (marker === 0xda || marker === 0xd9) return null;
      at += 2 + be16(at + 2);
    }
  }
  return null;
}

function tooLarge(width, height) {
  return new Error(`the picture is too large (${width} x ${height}; at most 100 megapixels)`);
}

// A PNG, JPEG, GIF or WebP decoded by the browser: width, height, then RGBA.
// Its size is read from the header first, so that a picture past the cap is
// refused without decoding it (a 20000 x 20000 PNG would take 1.6 GB).
async function pictureInput(file) {
  const claimed = pictureHeaderSize(file);
  if (claimed && claimed.width * claimed.height > PICTURE_MAX_PIXELS) throw tooLarge(claimed.width, claimed.height);
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([file]), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch {
    throw new Error('not a picture this browser can read');
  }
  const { width, height } = bitmap;
  if (width * height > PICTURE_MAX_PIXELS) {
    bitmap.close();
    throw tooLarge(width, height);
  }
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const rgba = context.getImageData(0, 0, width, height).data;
  const input = new Uint8Array(8 + rgba.length);
  new DataView(input.buffer).setUint32(0, width, true);
  new DataView(input.buffer).setUint32(4, height, true);
  input.set(rgba, 8);
  return input;
}

self.onmessage = ({ data: message }) => {
  try {
    if (message.seq !== undefined) latestSeq = message.seq;
    if (message.type === 'load') {
      load(message).catch(fatal);
    } else if (message.type === 'main') {
      // A thumbnails run (--thumbnails W H LIST) sends W x H pictures.
      if (message.args[0] === '--thumbnails') frameBytes = Number(message.args[1]) * Number(message.args[2]) * 4;
      module.callMain(message.args);
    } else if (message.type === 'call') {
      const call = module?.['_' + message.name];
      // A control may change the hold: the next hold is told again.
      heldFrame = null;
      if (typeof call === 'function') call(...message.args);
      // A held clock looks again at once (browser_bridge.cpp's wait).
      module.demoWake?.();
    } else if (message.type === 'press') {
      const pressed = module._browser_press(toModule(message.key), message.repeat ? 1 : 0) === 1;
      afterControl({ pressed, key: message.key, seq: latestSeq });
    } else if (message.type === 'command') {
      const answer = typeof module?._browser_command === 'function'
        ? JSON.parse(fromModule(module._browser_command(toModule(JSON.stringify(message.args)))))
        : { error: 'unsupported' };
      afterControl({ seq: latestSeq });
      post({ type: 'answer', id: message.id, answer });
    } else if (message.type === 'seekTo') {
      module._browser_seek_to?.(message.frame);
      afterControl({ seq: latestSeq });
    } else if (message.type === 'view') {
      module._browser_view_changed?.(message.fullscreen ? 1 : 0, message.osd ? 1 : 0, message.crt ? 1 : 0,
                                     message.square ? 1 : 0, message.integer ? 1 : 0, message.crtFits ? 1 : 0);
    } else if (message.type === 'studyPointer') {
      module._browser_study_pointer?.(message.x, message.y);
    } else if (message.type === 'studyMode') {
      module._browser_study_mode?.(message.mode);
    } else if (message.type === 'fail') {
      failNext = message.text;
    } else if (message.type === 'files') {
      for (const [name, bytes] of Object.entries(message.files)) module.FS.writeFile(`/data/${name}`, bytes);
    } else if (message.type === 'make') {
      make(message);
    } else if (message.type === 'encode') {
      startEncode(message);
    } else if (message.type === 'read') {
      const files = {};
      for (const name of message.names) files[name] = module.FS.readFile(`/data/${name}`);
      post({ type: 'read', id: message.id, files });
    }
  } catch (error) {
    fatal(error);
  }
};

// An error thrown inside the module while it runs on its own (a frame's
// hand-over, a trap) reaches here.
self.addEventListener('error', (event) => {
  event.preventDefault();
  fatal(event.error ?? event.message);
});
self.addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  fatal(event.reason);
});
