// Browser test of the WebAssembly page: serves the built page on 127.0.0.1,
// drives Debian's chromium headless through playwright-core and compares
// what the page shows with the native demo.
//
//   node web/test/browser_test.mjs --site build-web-site --native build-webnative/vgademo
//        [--data data] [--pause-at 1300] [--end-from 7050] [--chromium /usr/bin/chromium]
//        [--whole-run 0]   (skips the 101 s real-time run of the whole demo)
//        [--only WORD]     (runs only the tests whose name holds WORD)
//
// Checks: the site folder holds only served files and the server answers
// bad requests with 400/404, revalidates and compresses; the headless page
// (?checksums) gives the native checksum lines, line for line; the playing
// page starts on a click, pauses at the chosen frame and shows exactly the
// native picture of it (a screenshot of the canvas, and the page's own
// screenshot download); step, resume and fullscreen (with its control bar)
// work; every VGA column and row covers the same number of device pixels at
// desktop sizes and on a touch phone, where the bar fits and works; seeking,
// stepping back and restarting show the native frames (once the module
// exports them); the end shows the credit line and offers a replay; the
// fallback messages and bad URL options are shown on the page; the whole
// demo plays in real time on the 70.086 Hz grid; nothing is logged as an
// error and no request fails.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { decodePng } from './png.mjs';

const FRAME_MS = 800 * 449 / 25175;
const CREDIT_LINE =
  'made by Korvane and Sel Dovrin just for a coding preview (and nothing else!)';

function parseArgs(argv) {
  const options = {
    site: 'build-web-site', native: 'build-webnative/vgademo', data: 'data',
    pauseAt: 1300, endFrom: 7050, chromium: '/usr/bin/chromium', wholeRun: 1, only: '',
  };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
    if (!(key in options) || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    options[key] = typeof options[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  return options;
}

const options = parseArgs(process.argv.slice(2));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-'));

// The scenes as the native program names them (`vgademo --timeline`):
// name, first frame, frames, the scene's own number of its first frame.
const TIMELINE = execFileSync(options.native, ['--timeline'], { encoding: 'utf8' })
  .trim().split('\n').map((line) => line.split(' '))
  .filter((words) => words[0] !== 'total')
  .map(([name, first, frames, number]) => ({ name, first: +first, frames: +frames, number: +number }));
const SCENE_START = Object.fromEntries(TIMELINE.map((scene) => [scene.name, scene.first]));
const LAST_FRAME = TIMELINE.at(-1).first + TIMELINE.at(-1).frames - 1;

// Scene and scene frame of a whole-demo frame number, for messages.
function sceneOf(n) {
  const scene = TIMELINE.find((s) => n >= s.first && n < s.first + s.frames);
  return scene ? `${scene.name} frame ${n - scene.first + scene.number}` : 'past the last scene';
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// The frame the pixel measurements pause on: lens frame 575, sharp edges of
// every colour over the whole picture.
const MEASURED_FRAME = 6000;
// The frames seeking, stepping back and restarting show: frame 0, the one
// before the paused frame, the start of the second scene.
const SEEK_FRAMES = [0, SCENE_START.cloud];

// The native reference: every checksum line, and the PNGs of the frames the
// tests look at.
function nativeReference() {
  const sums = path.join(work, 'native.txt');
  const frames = path.join(work, 'frames');
  const wanted = [...new Set([options.pauseAt, options.pauseAt - 1, MEASURED_FRAME, ...SEEK_FRAMES])];
  execFileSync(options.native, ['--data', options.data, '--checksums', sums], { stdio: 'ignore' });
  execFileSync(options.native, ['--data', options.data, '--frames', frames,
                                '--only', wanted.join(',')], { stdio: 'ignore' });
  const lines = fs.readFileSync(sums, 'utf8').split('\n').filter((l) => l.length > 0);
  const pictures = new Map(wanted.map((n) => [n, decodePng(fs.readFileSync(
    path.join(frames, `frame-${String(n).padStart(5, '0')}.png`)))]));
  return { lines, pictures, picture: pictures.get(options.pauseAt) };
}

// Every message and failure a page reports; the test fails on any error.
function watch(page, name) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`${name}: console error: ${message.text()}`);
    else if (message.type() === 'warning') console.log(`   (${name}: console warning: ${message.text()})`);
  });
  page.on('pageerror', (error) => problems.push(`${name}: page error: ${error.message}`));
  page.on('requestfailed', (request) =>
    problems.push(`${name}: request failed: ${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${name}: HTTP ${response.status()} for ${response.url()}`);
  });
  return problems;
}

// Compares a picture of the canvas at any size with the 320 x 200 frame:
// each frame pixel is read at the centre of the area it covers, which
// nearest-neighbour scaling fills with that pixel alone.
function comparePicture(shot, frame, what) {
  const mismatches = [];
  for (let y = 0; y < 200; y++) {
    for (let x = 0; x < 320; x++) {
      const sx = Math.floor((x + 0.5) * shot.width / 320);
      const sy = Math.floor((y + 0.5) * shot.height / 200);
      const s = (sy * shot.width + sx) * 4;
      const f = (y * 320 + x) * 4;
      for (let c = 0; c < 3; c++) {
        if (shot.rgba[s + c] !== frame.rgba[f + c]) {
          mismatches.push(`(${x}, ${y}) shows ${[...shot.rgba.subarray(s, s + 3)]} ` +
                          `instead of ${[...frame.rgba.subarray(f, f + 3)]}`);
          break;
        }
      }
    }
  }
  assert(mismatches.length === 0,
         `${what}: ${mismatches.length} of 64000 pixels differ, first ${mismatches.slice(0, 3).join('; ')}`);
}

// The page's own signs over the picture (paused, on-screen display, bar),
// hidden for screenshots that look at the picture alone.
const OVERLAYS_HIDDEN = '#paused-sign, #osd, #controls, #problems, #message { visibility: hidden !important; }';

const tests = [];
function test(name, body) {
  tests.push({ name, body });
}

let browser, server, base, reference;

test('the headless page gives the native checksum lines', async () => {
  const page = await browser.newPage();
  const problems = watch(page, 'checksums');
  await page.goto(`${base}/?checksums`);
  await page.waitForFunction(() => ['finished', 'failed'].includes(window.demo.state), null,
                             { timeout: 300000, polling: 500 });
  const result = await page.evaluate(() => ({
    state: window.demo.state, lines: window.demo.checksums, stdout: window.demo.stdout,
    seconds: (window.demo.finishedAt - window.demo.startedAt) / 1000,
  }));
  await page.close();
  assert(result.state === 'finished', `the page's demo ended as ${result.state}`);
  const native = reference.lines;
  const count = Math.min(native.length, result.lines.length);
  for (let i = 0; i < count; i++) {
    assert(native[i] === result.lines[i],
           `first difference at frame ${i} (${sceneOf(i)}): native '${native[i]}', page '${result.lines[i]}'`);
  }
  assert(native.length === result.lines.length,
         `the page gave ${result.lines.length} lines, the native demo ${native.length}`);
  assert(result.stdout.join('\n') === CREDIT_LINE, `stdout was ${JSON.stringify(result.stdout)}`);
  assert(problems.length === 0, problems.join('\n'));
  console.log(`   ${result.lines.length} lines equal, ${result.seconds.toFixed(1)} s in the page`);
});

// The pacing record the page's demo worker keeps: the clock's own record of
// where each real-time frame was shown on the refresh grid. (Another worker
// of the same script makes the timeline's thumbnails, unseen: its record
// is empty.)
async function pacingRecord(page) {
  const workers = page.workers().filter((w) => /\/worker(\.[0-9a-f]+)?\.js$/.test(w.url()));
  assert(workers.length > 0, `no demo worker in the page (workers: ${page.workers().map((w) => w.url()).join(', ')})`);
  const records = await Promise.all(workers.map((w) => w.evaluate(() => self.demoPacing?.() ?? [])));
  return records.reduce((longest, r) => (r.length > longest.length ? r : longest), []);
}

// The clock's own record of the frames from `first` to `last` (the
// worker's pacing record), against the refresh grid, exactly: every frame there once
// and in order; the slots strictly increasing, each by one plus the
// refreshes the clock counted missed just before that frame, which add up to
// its count of missed refreshes (`missedBefore` of them before `first`);
// each frame less than a refresh late; and within a grid each capture, in
// the clock's time, at its slot's place on the 70.086 Hz grid plus its
// lateness. No wall time of the page (a message's delay) comes into it.
// Returns the slots spanned.
function assertExactPacing(pacing, first, last, stats, what, missedBefore = 0) {
  const records = pacing.filter((r) => r.frame >= first && r.frame <= last);
  assert(records.length === last - first + 1,
         `${what}: the pacing record holds ${records.length} of the ${last - first + 1} frames`);
  let missed = 0, origin = null;
  for (let i = 0; i < records.length; i++) {
    const r = records[i], at = `${what}: frame ${r.frame}`;
    assert(r.frame === first + i, `${at} is out of order in the pacing record (expected frame ${first + i})`);
    assert(r.latenessMs >= 0 && r.latenessMs < FRAME_MS, `${at} is ${r.latenessMs} ms late`);
    if (i > 0) {
      const previous = records[i - 1];
      assert(r.slot === previous.slot + 1 + r.missed,
             `${at} was shown at slot ${r.slot}, after frame ${previous.frame} at slot ${previous.slot} ` +
             `with ${r.missed} refreshes missed in between`);
      missed += r.missed;
    } else {
      missed += first === 0 ? r.missed : 0;
    }
    if (origin === null || r.grid !== origin.grid) origin = r;  // the first frame on its grid
    const gridMs = origin.atMs - origin.latenessMs + (r.slot - origin.slot) * FRAME_MS;
    assert(Math.abs(r.atMs - r.latenessMs - gridMs) < 0.001,
           `${at}: captured at ${r.atMs.toFixed(3)} ms, ${r.latenessMs.toFixed(3)} ms late, ` +
           `but its slot ${r.slot} is at ${gridMs.toFixed(3)} ms on the grid`);
  }
  assert(missedBefore + missed === stats.missedRefreshes,
         `${what}: the record has ${missedBefore + missed} refreshes missed, the clock counted ` +
         `${stats.missedRefreshes}`);
  return records.at(-1).slot - records[0].slot;
}

// Frames shown per second, from the slots: frames over the refreshes spanned.
function slotRate(frames, slots) {
  return slots === 0 ? 0 : frames * 1000 / (slots * FRAME_MS);
}

test('the playing page starts on a click and shows the paused frame exactly', async () => {
  const n = options.pauseAt;
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems = watch(page, 'play');
  await page.goto(`${base}/?pause-at=${n}`);
  await page.waitForFunction(() => window.demo.state === 'ready');
  await page.waitForTimeout(300);
  assert(await page.evaluate(() => window.demo.frame) === -1, 'frames came before the click');
  assert(await page.textContent('#start') === 'Click to start', 'the start button on a desktop');
  for (const id of ['pause', 'step', 'step-back', 'screenshot'])
    assert(await page.locator(`#${id}`).isDisabled(), `#${id} can be pressed before the start`);
  // A double-click on the start button starts, and does not go fullscreen.
  await page.dblclick('#start');
  await page.waitForFunction(() => window.demo.state === 'running');
  assert(await page.evaluate(() => document.fullscreenElement) === null,
         'the double-click on the start button went fullscreen');

  await page.waitForFunction((frame) => window.demo.paused && window.demo.shownFrame === frame, n,
                             { timeout: 60000 + n * FRAME_MS * 3, polling: 50 });
  const arrivals = await page.evaluate(() => ({
    first: window.demo.firstArrival, last: window.demo.lastArrival, count: window.demo.framesReceived }));
  assert(arrivals.count === n + 1, `${arrivals.count} frames reached the page up to frame ${n}`);
  const interval = (arrivals.last - arrivals.first) / n;
  const stats = await page.evaluate(() => window.demo.clockStats());
  console.log(`   paused at frame ${n}; frames reached the page every ${interval.toFixed(3)} ms ` +
              `(emulated refresh ${FRAME_MS.toFixed(3)} ms); clock: mean interval ` +
              `${stats.meanIntervalMs.toFixed(3)} ms, worst lateness ${stats.worstLatenessMs.toFixed(2)} ms, ` +
              `${stats.missedRefreshes} refreshes missed`);
  // The frames keep to the emulated refresh's grid: a frame that misses its
  // retrace waits for the next one, as on the hardware, so a loaded machine
  // makes the run longer by whole refreshes, which the clock counts. What is
  // checked is the clock's record of the grid, not the machine's speed.
  const slots = assertExactPacing(await pacingRecord(page), 0, n, stats,
                                  'frames up to the pause');
  console.log(`   ${n + 1} frames over ${slots + 1} refreshes of the grid: ` +
              `${slotRate(n, slots).toFixed(3)} frames/s (the grid 70.086)`);
  // Held: no further frame while paused.
  await page.waitForTimeout(200);
  assert(await page.evaluate(() => window.demo.frame) === n, 'the clock ran on while paused');

  const box = await page.locator('#picture').boundingBox();
  assert(Math.abs(box.width / box.height - 4 / 3) < 0.01, `the picture is ${box.width} x ${box.height}`);
  const shot = decodePng(await page.locator('#picture').screenshot({ style: OVERLAYS_HIDDEN }));
  comparePicture(shot, reference.picture, `screenshot of frame ${n}`);

  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')]);
  assert(download.suggestedFilename() === `frame-${String(n).padStart(5, '0')}.png`,
         `the screenshot is named ${download.suggestedFilename()}`);
  const saved = decodePng(fs.readFileSync(await download.path()));
  assert(saved.width === 320 && saved.height === 200, `the screenshot is ${saved.width} x ${saved.height}`);
  comparePicture(saved, reference.picture, `saved screenshot of frame ${n}`);

  await page.keyboard.press('.');
  await page.waitForFunction((frame) => window.demo.shownFrame === frame + 1, n);
  await page.waitForTimeout(200);
  assert(await page.evaluate(() => window.demo.frame) === n + 1 && await page.evaluate(() => window.demo.paused),
         'a step did not show exactly one more frame');

  // Fullscreen holds the bar: it shows on a mouse move, and its buttons work.
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'screen');
  await page.mouse.move(600, 500);
  await page.mouse.move(640, 900);
  const bar = await page.evaluate(() => {
    const controls = document.getElementById('controls');
    const r = controls.getBoundingClientRect();
    return { inside: document.fullscreenElement.contains(controls),
             opacity: getComputedStyle(controls).opacity, bottom: r.bottom, height: innerHeight };
  });
  assert(bar.inside && bar.bottom <= bar.height, `the bar in fullscreen: ${JSON.stringify(bar)}`);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  await page.click('#pause');
  await page.waitForFunction((frame) => window.demo.frame > frame + 10 && !window.demo.paused, n + 1);
  await page.click('#pause');
  await page.waitForFunction(() => window.demo.paused);
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === null);

  await page.keyboard.press(' ');
  await page.waitForFunction((frame) => window.demo.frame > frame + 10 && !window.demo.paused, n + 20);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('the end of the demo shows the credit line in text mode', async () => {
  const page = await browser.newPage();
  const problems = watch(page, 'end');
  await page.goto(`${base}/?autoplay&start-at=${options.endFrom}`);
  await page.waitForFunction(() => ['finished', 'failed'].includes(window.demo.state), null,
                             { timeout: 120000, polling: 100 });
  const ended = await page.evaluate(() => ({
    state: window.demo.state, frame: window.demo.frame,
    received: window.demo.framesReceived,
    textShown: !document.getElementById('text-mode').hidden,
    text: document.getElementById('text-mode').textContent,
  }));
  const result = ended;
  // Replay: plays again from the start.
  assert(await page.locator('#replay').isVisible(), 'no replay button at the end');
  await page.click('#replay');
  // Until the first frame of the new run arrives the page still holds the
  // last one (7105): wait for a frame from the start.
  const replayed = await page.waitForFunction(
    () => window.demo?.state === 'running' && window.demo.frame < 700, null, { timeout: 60000 })
    .then(() => true, () => false);
  assert(replayed, `the replay did not start at the beginning (frame ${await page.evaluate(() => window.demo.frame)})`);
  await page.close();
  assert(result.state === 'finished', `the demo ended as ${result.state}`);
  const last = reference.lines.length - 1;
  assert(result.frame === last, `the last frame was ${result.frame}, native ${last}`);
  assert(result.received === last - options.endFrom + 1,
         `${result.received} frames shown after the fast-forward to ${options.endFrom}`);
  assert(result.textShown && result.text.trim() === CREDIT_LINE, `text mode shows ${JSON.stringify(result.text)}`);
  assert(problems.length === 0, problems.join('\n'));
});

test('the page plays the whole demo in real time', async () => {
  if (!options.wholeRun) {
    console.log('   skipped (--whole-run 0)');
    return;
  }
  const page = await browser.newPage();
  const problems = watch(page, 'whole run');
  await page.goto(`${base}/?autoplay`);
  const frames = reference.lines.length;
  await page.waitForFunction(() => ['finished', 'failed'].includes(window.demo.state), null,
                             { timeout: 60000 + frames * FRAME_MS * 1.5, polling: 500 });
  const result = await page.evaluate(() => ({
    state: window.demo.state, received: window.demo.framesReceived,
    first: window.demo.firstArrival, last: window.demo.lastArrival,
    shown: window.demo.framesShown, stats: window.demo.clockStats(),
    credit: document.getElementById('text-mode').textContent.trim(),
  }));
  result.pacing = await pacingRecord(page);
  await page.close();
  assert(result.state === 'finished', `the demo ended as ${result.state}`);
  assert(result.received === frames, `${result.received} frames reached the page`);
  // The page's own arrival times are only told: a message's delay is not
  // the clock's.
  const seconds = (result.last - result.first) / 1000;
  const { meanIntervalMs, worstLatenessMs, missedRefreshes } = result.stats;
  const slots = assertExactPacing(result.pacing, 0, frames - 1, result.stats, 'the whole run');
  const gridSeconds = slots * FRAME_MS / 1000;
  console.log(`   ${frames} frames over ${slots + 1} refreshes of the grid (${gridSeconds.toFixed(2)} s, ` +
              `${missedRefreshes} missed): ${slotRate(frames - 1, slots).toFixed(3)} frames/s; ` +
              `mean interval ${meanIntervalMs.toFixed(4)} ms, worst lateness ` +
              `${worstLatenessMs.toFixed(2)} ms; in the page ${seconds.toFixed(2)} s from the first ` +
              `frame's arrival to the last's, ${result.shown} presented at the browser's refresh`);
  assert(slots === frames - 1 + missedRefreshes,
         `the whole run spans ${slots} refreshes, ${frames - 1} frames and ${missedRefreshes} missed`);
  assert(result.credit === CREDIT_LINE, `text mode shows ${JSON.stringify(result.credit)}`);
  assert(problems.length === 0, problems.join('\n'));
});

// ---- Even pixels -------------------------------------------------------
//
// Where the edges between VGA columns (rows) fall on a screenshot, in device
// pixels, counting a blended pixel on an edge by its share of each colour.
// An edge is measured on the row (column) where its two colours differ most;
// edges whose colours are too close to measure are left out.
function edgePositions(shot, frame, rect, vertical) {
  const count = vertical ? 320 : 200, across = vertical ? 200 : 320;
  const size = vertical ? rect.width : rect.height;
  const cell = size / count, otherCell = (vertical ? rect.height : rect.width) / across;
  const framePixel = (i, j) => (vertical ? j * 320 + i : i * 320 + j) * 4;
  const shotPixel = (p, q) => (vertical ? q * shot.width + p : p * shot.width + q) * 4;
  const edges = new Array(count - 1).fill(null);
  for (let i = 0; i + 1 < count; i++) {
    let best = null;
    for (let j = 0; j < across; j++) {
      const a = framePixel(i, j), b = framePixel(i + 1, j);
      for (let c = 0; c < 3; c++) {
        const diff = Math.abs(frame.rgba[a + c] - frame.rgba[b + c]);
        if (diff >= 64 && (!best || diff > best.diff)) best = { j, c, diff };
      }
    }
    if (!best) continue;
    const { j, c } = best;
    const A = frame.rgba[framePixel(i, j) + c], B = frame.rgba[framePixel(i + 1, j) + c];
    const q = Math.floor((vertical ? rect.top : rect.left) + (j + 0.5) * otherCell);
    const from = Math.floor((vertical ? rect.left : rect.top) + (i + 0.5) * cell);
    const to = Math.floor((vertical ? rect.left : rect.top) + (i + 1.5) * cell);
    let position = from;
    for (let p = from; p <= to; p++) {
      const share = (shot.rgba[shotPixel(p, q) + c] - B) / (A - B);
      position += Math.min(1, Math.max(0, share));
    }
    edges[i] = position;
  }
  return edges;
}

// The width of every column (height of every row) whose two edges were
// measured, against the picture's size over 320 (200).
function checkEvenPixels(shot, frame, rect, what) {
  const report = [];
  for (const vertical of [true, false]) {
    const edges = edgePositions(shot, frame, rect, vertical);
    const expected = (vertical ? rect.width : rect.height) / (vertical ? 320 : 200);
    let measured = 0, worst = 0, worstAt = -1;
    for (let i = 1; i < edges.length; i++) {
      if (edges[i] === null || edges[i - 1] === null) continue;
      measured++;
      const off = Math.abs(edges[i] - edges[i - 1] - expected);
      if (off > worst) [worst, worstAt] = [off, i];
    }
    const kind = vertical ? 'column' : 'row';
    assert(measured >= (vertical ? 250 : 150), `${what}: only ${measured} ${kind}s could be measured`);
    assert(worst <= 0.1, `${what}: ${kind} ${worstAt} covers ${(expected + worst).toFixed(3)} or ` +
                         `${(expected - worst).toFixed(3)} device pixels instead of ${expected.toFixed(3)}`);
    report.push(`${measured} ${kind}s of ${expected.toFixed(3)} px within ${worst.toFixed(3)}`);
  }
  return report.join(', ');
}

// Screenshot of the whole page in device pixels and the picture's place.
async function measurePicture(page, what) {
  const layout = await page.evaluate(() => window.demo.layout);
  const shot = decodePng(await page.screenshot({ style: OVERLAYS_HIDDEN }));
  const rect = { left: layout.left, top: layout.top, width: layout.width, height: layout.height };
  const report = checkEvenPixels(shot, reference.pictures.get(MEASURED_FRAME), rect, what);
  console.log(`   ${what}: picture ${rect.width} x ${rect.height} at (${rect.left}, ${rect.top}); ${report}`);
}

async function waitForLayout(page, width, height, dpr) {
  await page.waitForFunction(([w, h, d]) => {
    const l = window.demo.layout;
    return l && l.devicePixelRatio === d && (l.width === Math.round(w * d) || l.height === Math.round(h * d)) &&
      window.demo.shownFrame >= 0;
  }, [width, height, dpr]);
  // The picture drawn at that layout has been composited.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

const pausedAtMeasured = `?start-at=${MEASURED_FRAME}&pause-at=${MEASURED_FRAME}`;

test('every VGA column and row covers the same width at desktop sizes', async () => {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems = watch(page, 'even pixels');
  await page.goto(`${base}/${pausedAtMeasured}`);
  await page.click('#start');
  await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, MEASURED_FRAME,
                             { timeout: 60000 });
  for (const [width, height] of [[1920, 1080], [1366, 768], [1280, 720]]) {
    await page.setViewportSize({ width, height });
    await waitForLayout(page, width, height, 1);
    await measurePicture(page, `${width}x${height}`);
  }
  // The screenshot is the true frame, whatever the picture's size.
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('F12')]);
  comparePicture(decodePng(fs.readFileSync(await download.path())), reference.pictures.get(MEASURED_FRAME),
                 'F12 screenshot at 1280x720');
  const drawing = await page.evaluate(() => window.demo.drawing);
  console.log(`   ${drawing.count} pictures drawn, ${(drawing.ms / drawing.count).toFixed(2)} ms each`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('on a touch phone the pixels are even and the bar fits and works', async () => {
  const [width, height] = [390, 844];
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const problems = watch(page, 'phone');
  await page.goto(`${base}/${pausedAtMeasured}`);
  await page.waitForFunction(() => window.demo.state === 'ready');
  assert(await page.textContent('#start') === 'Tap to start', 'the start button on a touch screen');
  await page.tap('#start');
  await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, MEASURED_FRAME,
                             { timeout: 60000 });
  await waitForLayout(page, width, height, 3);
  await measurePicture(page, `${width}x${height} at 3x`);

  await page.tap('#picture');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  const targets = await page.evaluate(() => [...document.querySelectorAll('#controls button, #scrubber')].map((e) => {
    const r = e.getBoundingClientRect();
    return { id: e.id, left: r.left, right: r.right, height: r.height, width: r.width };
  }));
  for (const t of targets) {
    assert(t.left >= 0 && t.right <= width, `#${t.id} runs off the screen (${t.left}..${t.right})`);
    assert(t.height >= 44 && t.width >= 44, `#${t.id} is ${t.width} x ${t.height} px, smaller than 44`);
  }
  await page.tap('#pause');
  await page.waitForFunction((n) => !window.demo.paused && window.demo.frame > n + 5, MEASURED_FRAME);
  await page.tap('#pause');
  await page.waitForFunction(() => window.demo.paused);
  assert(await page.locator('#paused-sign').isVisible(), 'no paused sign');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

// ---- Seeking (needs the module's command runner) ------------------------

test('seeking, stepping back and restarting show the native frames', async () => {
  const n = options.pauseAt;
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems = watch(page, 'seek');
  await page.goto(`${base}/?autoplay&start-at=${n}&pause-at=${n}`);
  await page.waitForFunction((frame) => window.demo.paused && window.demo.shownFrame === frame, n,
                             { timeout: 60000 });
  const missing = await page.evaluate(() =>
    ['browser_press', 'browser_seek_to'].filter((name) => !window.demo.can(name)));
  if (missing.length) {
    assert(await page.locator('#step-back').isDisabled() && await page.locator('#scrubber').isDisabled(),
           'step back and the timeline can be used without the module\'s seek');
    console.log(`   skipped: this build of the module lacks ${missing.join(' and ')}`);
    await context.close();
    return;
  }
  // Each action, the frame it must show, and the page's screenshot of it.
  const cases = [
    [', (step back)', () => page.keyboard.press(','), n - 1],
    [', (step back again)', () => page.keyboard.press(','), n - 2],
    ['PageUp (next scene)', () => page.keyboard.press('PageUp'), SCENE_START.cloud],
    ['Home (restart)', () => page.keyboard.press('Home'), 0],
  ];
  reference.pictures.set(n - 2, null);
  for (const [what, action, frame] of cases) {
    await action();
    await page.waitForFunction((f) => window.demo.shownFrame === f, frame, { timeout: 30000 });
    const picture = reference.pictures.get(frame);
    if (!picture) continue;
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')]);
    comparePicture(decodePng(fs.readFileSync(await download.path())), picture, `${what}: frame ${frame}`);
  }
  // Dragging the timeline to the middle of the second scene.
  await page.mouse.move(640, 900);
  const box = await page.locator('#scrubber').boundingBox();
  await page.mouse.move(box.x + 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.7, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(([first, next]) => window.demo.shownFrame > first && window.demo.shownFrame < next,
    [SCENE_START.cloud, SCENE_START.lens]);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

// ---- Fallbacks and URL options ------------------------------------------

test('fallbacks and bad URL options are told on the page', async () => {
  const site = path.resolve(options.site);
  const cases = [
    { what: 'file://', url: `file://${site}/index.html`, text: 'serve this folder over HTTP, e.g. python3 -m http.server' },
    { what: 'no WebAssembly', url: `${base}/`, text: 'this browser cannot run WebAssembly',
      init: () => { delete window.WebAssembly; } },
    { what: 'no WebAssembly SIMD', url: `${base}/`, text: 'this browser cannot run WebAssembly SIMD',
      init: () => { WebAssembly.validate = () => false; } },  // the page validates its SIMD probe only
    { what: 'no JavaScript', url: `${base}/`, text: 'needs JavaScript', context: { javaScriptEnabled: false } },
    { what: 'reduced motion', url: `${base}/?autoplay`, text: 'Autoplay is off', context: { reducedMotion: 'reduce' },
      state: 'ready' },
    { what: 'bad frame numbers', url: `${base}/?pause-at=abc&start-at=-5&speed=2`, state: 'ready',
      problems: ['?pause-at=abc is ignored', '?start-at=-5 is ignored', '?speed is ignored'] },
    { what: 'past the end', url: `${base}/?start-at=${LAST_FRAME + 1}&pause-at=99999`, state: 'ready',
      problems: [`?start-at=${LAST_FRAME + 1} is ignored: the last frame is ${LAST_FRAME}`, '?pause-at=99999 is ignored'] },
    { what: 'pause-at before start-at', url: `${base}/?autoplay&pause-at=10&start-at=50`, state: 'running',
      problems: ['?pause-at=10 is ignored: it comes before ?start-at=50'], playsFrom: 50 },
  ];
  for (const c of cases) {
    const context = await browser.newContext(c.context ?? {});
    const page = await context.newPage();
    if (c.init) await page.addInitScript(c.init);
    await page.goto(c.url);
    const lower = (s) => s.toLowerCase().replace(/\s+/g, ' ');
    if (c.text) {
      await page.waitForFunction(([text, js]) => {
        const shown = js ? document.getElementById('message').textContent : document.body.innerText;
        return shown.toLowerCase().replace(/\s+/g, ' ').includes(text);
      }, [lower(c.text), c.context?.javaScriptEnabled !== false], { timeout: 20000 })
        .catch(async () => {
          throw new Error(`${c.what}: the page does not say '${c.text}' but '${await page.innerText('body')}'`);
        });
    }
    if (c.state) {
      await page.waitForFunction((s) => window.demo.state === s, c.state, { timeout: 20000 })
        .catch(async () => {
          throw new Error(`${c.what}: the page is ${await page.evaluate(() => window.demo.state)}, not ${c.state}`);
        });
    }
    if (c.problems) {
      const shown = await page.innerText('#problems');
      for (const problem of c.problems)
        assert(shown.includes(problem), `${c.what}: '${problem}' is not shown, the page shows '${shown}'`);
    }
    if (c.playsFrom !== undefined) {
      await page.waitForFunction((f) => window.demo.frame > f + 10 && !window.demo.paused, c.playsFrom,
                                 { timeout: 30000 });
      const first = await page.evaluate(() => window.demo.framesReceived);
      assert(first > 0, `${c.what}: nothing played`);
    }
    await context.close();
  }
  console.log(`   ${cases.map((c) => c.what).join('; ')}`);
});

// ---- The site folder and its server --------------------------------------

function request(pathname, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: server.address().port, path: pathname, headers }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('the site folder holds only served files and the server answers well', async () => {
  const walk = (dir) => fs.readdirSync(path.join(options.site, dir), { withFileTypes: true })
    .flatMap((entry) => (entry.isDirectory() ? walk(path.posix.join(dir, entry.name))
      : entry.isFile() ? [path.posix.join(dir, entry.name)] : [`${path.posix.join(dir, entry.name)} (not a file)`]));
  const files = walk('').sort();
  const served = /^(index\.html|site\.webmanifest|site-files\.txt|preview\.png|icon-(192|512)\.png|(page|demo|worker|webm-muxer|mp4-muxer|timeline|page\/[a-z_]+)\.[0-9a-f]{12}\.(js|css|wasm|data|txt))$/;
  const strays = files.filter((f) => !served.test(f));
  assert(strays.length === 0, `the site folder holds ${strays.join(', ')}`);
  const index = fs.readFileSync(path.join(options.site, 'index.html'), 'utf8');
  const manifest = fs.readFileSync(path.join(options.site, 'site.webmanifest'), 'utf8');
  for (const f of files.filter((name) => name !== 'index.html' && name !== 'site-files.txt'))
    assert(index.includes(`"${f}"`) || manifest.includes(`"${f}"`), `neither index.html nor the manifest names ${f}`);
  const listed = fs.readFileSync(path.join(options.site, 'site-files.txt'), 'utf8').trim().split('\n');
  assert(listed.join(' ') === files.join(' '), `site-files.txt lists ${listed.join(', ')}`);
  const bytes = files.reduce((sum, f) => sum + fs.statSync(path.join(options.site, f)).size, 0);

  const cases = [
    ['/', 200], ['/index.html', 200], ['/nothing-here', 404], ['//', 400],
    ['/%E0%A4%A', 400], ['/../../etc/passwd', 404], ['/%2e%2e/%2e%2e/etc/passwd', 404],
  ];
  for (const [pathname, status] of cases) {
    const response = await request(pathname);
    assert(response.status === status, `GET ${pathname} answered ${response.status}, not ${status}`);
  }
  const wasm = files.find((f) => f.endsWith('.wasm'));
  const plain = await request(`/${wasm}`);
  assert(plain.headers['content-type'] === 'application/wasm' && plain.headers.etag &&
         plain.headers['last-modified'] && /immutable/.test(plain.headers['cache-control']),
         `headers of ${wasm}: ${JSON.stringify(plain.headers)}`);
  assert(plain.body.equals(fs.readFileSync(path.join(options.site, wasm))), `${wasm} came back changed`);
  const again = await request(`/${wasm}`, { 'If-None-Match': plain.headers.etag });
  assert(again.status === 304 && again.body.length === 0, `a revalidation answered ${again.status}`);
  const since = await request('/', { 'If-Modified-Since': (await request('/')).headers['last-modified'] });
  assert(since.status === 304, `If-Modified-Since answered ${since.status}`);
  const packed = await request(`/${wasm}`, { 'Accept-Encoding': 'gzip, br' });
  assert(packed.headers['content-encoding'] === 'gzip' && zlib.gunzipSync(packed.body).equals(plain.body),
         `the gzip answer: ${JSON.stringify(packed.headers)}`);
  assert(packed.headers.etag !== plain.headers.etag, 'the gzip answer has the plain ETag');
  // The page's modules are cached for good too, and served as scripts.
  const main = files.find((f) => f.startsWith('page/main.'));
  const module = await request(`/${main}`);
  assert(module.status === 200 && /^text\/javascript/.test(module.headers['content-type']) &&
         /immutable/.test(module.headers['cache-control']), `headers of ${main}: ${JSON.stringify(module.headers)}`);
  console.log(`   ${files.length} files, ${bytes} bytes; ${wasm} ${plain.body.length} bytes, ${packed.body.length} with gzip`);
});

async function main() {
  console.log('-- native reference');
  reference = nativeReference();
  console.log(`   ${reference.lines.length} frames`);
  server = await serve(options.site, 0);
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: options.chromium,
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--force-color-profile=srgb'],
  });
  let failed = 0;
  try {
    for (const { name, body } of tests) {
      if (options.only && !name.includes(options.only)) continue;
      console.log(`-- ${name}`);
      try {
        await body();
        console.log('   ok');
      } catch (error) {
        failed++;
        console.log(`   FAILED: ${error.message}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failed ? `${failed} of ${tests.length} browser tests failed` : `all ${tests.length} browser tests passed`);
  process.exitCode = failed ? 1 : 0;
}

await main();
