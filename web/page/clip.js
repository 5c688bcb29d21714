// Clips of the page: clip-to-file (the key C, the bar's clip button,
// window.vgademo.command(["clip-to-file", "NAME.gif"])) writes the A-B loop,
// or without one the 5 s up to the frame on the screen, frame-exact, as an
// animated GIF of 640x480 by the native build's GIF writer (main's --clip,
// web/browser_clip.cpp), or as a WebM (VP9, else VP8) or an MP4 (H.264)
// through WebCodecs where the browser has an encoder (main's --clip-frames,
// encoded and muxed by webm-muxer or mp4-muxer in the worker, each frame at
// its VGA time). A worker of its
// own runs the module headless over those frames, so play goes on and the
// playing session never knows; the
// file is offered as a download (on a phone to the share sheet where the
// browser can share files) and a line on the picture says what was made.
// A cancel ends the worker: nothing of the clip is left.
import { $, flash } from './messages.js';
import { demo } from './state.js';
import { fileName, moduleFiles, spawnWorker } from './loading.js';
import { abLoop } from './player.js';
import { made } from './make.js';
import { params } from './options.js';

export const CLIP_WIDTH = 640, CLIP_HEIGHT = 480;
const CLIP_BACK_FRAMES = 350;   // 5 s of the 70.086 Hz refresh, as the window
const FORMATS = ['gif', 'webm', 'mp4'];  // what the page writes
// WebCodecs' encoders for each container, the better first (H.264 Main at
// level 4: 640x480 at 70 frames a second fits).
const CODECS = { webm: ['vp09.00.10.08', 'vp8'], mp4: ['avc1.4d0028'] };
const MUXERS = { webm: 'webm-muxer.js', mp4: 'mp4-muxer.js' };
const MIME = { gif: 'image/gif', webm: 'video/webm', mp4: 'video/mp4' };

// The clip's frames: the loop's, else the 5 s up to the frame shown.
export function clipRange() {
  if (abLoop.a !== null && abLoop.b !== null)
    return { first: Math.min(abLoop.a, abLoop.b), last: Math.max(abLoop.a, abLoop.b) };
  const last = Math.max(0, demo.shownFrame);
  return { first: Math.max(0, last - (CLIP_BACK_FRAMES - 1)), last };
}

// The window's name for a clip: demo-clip-FIRST-LAST.EXT (five digits each).
export const clipName = ({ first, last }, format) =>
  `demo-clip-${String(first).padStart(5, '0')}-${String(last).padStart(5, '0')}.${format}`;

// The format: the name's ending, else ?clip-format=, else GIF. An error
// text for a format the page does not write.
function clipFormat(name) {
  const ending = /\.([A-Za-z0-9]+)$/.exec(name)?.[1]?.toLowerCase();
  const format = ending ?? params.get('clip-format')?.toLowerCase() ?? 'gif';
  if (!FORMATS.includes(format)) return { error: `the page writes .gif, .webm and .mp4 clips, not .${format}` };
  return { format };
}

// The codec for the container this browser's WebCodecs encodes at the
// clip's size, else null.
async function encoderCodec(format) {
  if (typeof VideoEncoder !== 'function') return null;
  for (const codec of CODECS[format]) {
    const config = { codec, width: CLIP_WIDTH, height: CLIP_HEIGHT, bitrate: 20e6, framerate: 125875 / 1796 };
    try {
      if ((await VideoEncoder.isConfigSupported(config)).supported) return codec;
    } catch {
      // not this one
    }
  }
  return null;
}

// The clip being written: {worker, name, range, started}, else null.
let job = null;
demo.clip = { running: false, done: 0, planned: 0, name: null, bytes: 0, ms: null, outcome: null };

function showProgress(done, planned) {
  const box = $('clip-progress');
  box.hidden = false;
  const bar = $('clip-bar');
  bar.max = Math.max(1, planned);
  bar.value = done;
  $('clip-text').textContent = `Clip ${job.name}: ${planned ? Math.floor(done * 100 / planned) : 0} %`;
}

function end(outcome) {
  job?.worker.terminate();
  job = null;
  demo.clip.running = false;
  demo.clip.outcome = outcome;
  $('clip-progress').hidden = true;
}

// Offers the made file: the share sheet on a phone that can share it, else
// (and when sharing is refused or dismissed) a download.
async function offer(bytes, name, type) {
  const file = new File([bytes], name, { type });
  const phone = matchMedia('(pointer: coarse)').matches;
  if (phone && navigator.canShare?.({ files: [file] })) {
    try {
      await navigator.share({ files: [file], title: name });
      return 'shared';
    } catch (error) {
      if (error?.name === 'AbortError') return 'not shared';
    }
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(file);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  return 'saved';
}

const megabytes = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;

// Starts a clip (the view's action for clip-to-file); name "" for the
// window's usual one. Only the file's name of a path counts: the page
// writes nothing but the download it offers.
export async function clipToFile(path = '') {
  if (job) {
    flash(`A clip is being written (${job.name}): Esc or Cancel stops it`);
    return;
  }
  if (!moduleFiles || demo.shownFrame < 0) return;
  const given = String(path).split(/[\\/]/).pop();
  const { format, error } = clipFormat(given);
  if (error) {
    flash(`Cannot write the clip: ${error}`);
    return;
  }
  const range = clipRange();
  const name = given || clipName(range, format);
  const codec = format === 'gif' ? null : await encoderCodec(format);
  if (format !== 'gif' && !codec) {
    flash(`Cannot write the clip: this browser has no WebCodecs encoder for .${format} (a .gif clip works)`);
    return;
  }
  if (job) return;  // (one began while the encoders were asked)
  const started = performance.now();
  const worker = spawnWorker(moduleFiles.script, moduleFiles.wasm.slice(0), moduleFiles.data.slice(0), () => {
    if (Object.keys(made).length) worker.postMessage({ type: 'files', files: made });
    if (codec) {
      worker.postMessage({ type: 'encode', first: range.first, last: range.last, container: format, codec,
                           width: CLIP_WIDTH, height: CLIP_HEIGHT,
                           muxer: new URL(fileName(MUXERS[format]), location.href).href });
    } else {
      worker.postMessage({ type: 'main', args: ['--clip', String(range.first), String(range.last),
                                                String(CLIP_WIDTH), String(CLIP_HEIGHT)] });
    }
  }, () => {});
  job = { worker, name, range, started };
  demo.clip = { running: true, done: 0, planned: 0, name, bytes: 0, ms: null, outcome: null };
  showProgress(0, 0);
  let problem = '';
  worker.addEventListener('message', async ({ data: message }) => {
    if (job?.worker !== worker) return;
    if (message.type === 'clip-progress') {
      demo.clip.done = message.done;
      demo.clip.planned = message.planned;
      showProgress(message.done, message.planned);
    } else if (message.type === 'printErr') {
      problem = message.text.replace(/^vgademo: /, '');
    } else if (message.type === 'clip-file') {
      const bytes = new Uint8Array(message.bytes);
      demo.clip.bytes = bytes.length;
      demo.clip.ms = performance.now() - started;
      end('made');
      const how = await offer(bytes, name, MIME[format]);
      const frames = range.last - range.first + 1;
      flash(`Clip ${how}: ${name} (${frames} frames, ${megabytes(bytes.length)})`);
    } else if (message.type === 'fatal' || (message.type === 'finished' && message.status !== 0)) {
      end('failed');
      flash(`The clip failed: ${problem || message.text || 'the worker stopped'}`);
    }
  });
  worker.addEventListener('error', () => {
    if (job?.worker !== worker) return;
    end('failed');
    flash('The clip failed: its worker stopped');
  });
}

// Stops the clip being written; nothing of it stays.
export function cancelClip() {
  if (!job) return false;
  end('cancelled');
  flash('Clip cancelled');
  return true;
}

export const clipRunning = () => job !== null;

export function installClip() {
  $('clip-cancel').addEventListener('click', (event) => {
    event.stopPropagation();
    cancelClip();
  });
}
