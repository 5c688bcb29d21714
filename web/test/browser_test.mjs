// Browser test of the WebAssembly page: serves the built page on 127.0.0.1,
// drives Debian's chromium headless through playwright-core and compares
// what the page shows with the native demo.
//
//   node web/test/browser_test.mjs --site build-web --native build-webnative/vgademo
//        [--data data] [--pause-at 1300] [--end-from 7050] [--chromium /usr/bin/chromium]
//        [--whole-run 0]   (skips the 101 s real-time run of the whole demo)
//
// Checks: the headless page (?checksums) gives the native checksum lines,
// line for line; the playing page starts on a click, pauses at the chosen
// frame and shows exactly the native picture of it (a screenshot of the
// canvas, and the page's own screenshot download); step, resume and
// fullscreen work; the end of the demo shows the credit line in text mode;
// the whole demo plays in real time on the 70.086 Hz grid; nothing is
// logged as an error and no request fails.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { decodePng } from './png.mjs';

const FRAME_MS = 800 * 449 / 25175;
const CREDIT_LINE =
  'made by Korvane and Sel Dovrin just for a coding preview (and nothing else!)';

function parseArgs(argv) {
  const options = {
    site: 'build-web', native: 'build-webnative/vgademo', data: 'data',
    pauseAt: 1300, endFrom: 7050, chromium: '/usr/bin/chromium', wholeRun: 1,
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

// Scene and scene frame of a whole-demo frame number, for messages.
function sceneOf(n) {
  if (n < 4400) return `swarm frame ${n}`;
  if (n < 5425) return `cloud frame ${n - 4400}`;
  if (n < 7106) return `lens frame ${n - 5425}`;
  return 'after the last scene';
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// The native reference: every checksum line, and the PNG of the paused frame.
function nativeReference() {
  const sums = path.join(work, 'native.txt');
  const frames = path.join(work, 'frames');
  execFileSync(options.native, ['--data', options.data, '--checksums', sums], { stdio: 'ignore' });
  execFileSync(options.native, ['--data', options.data, '--frames', frames,
                                '--only', String(options.pauseAt)], { stdio: 'ignore' });
  const lines = fs.readFileSync(sums, 'utf8').split('\n').filter((l) => l.length > 0);
  const png = path.join(frames, `frame-${String(options.pauseAt).padStart(5, '0')}.png`);
  return { lines, picture: decodePng(fs.readFileSync(png)) };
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

test('the playing page starts on a click and shows the paused frame exactly', async () => {
  const n = options.pauseAt;
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems = watch(page, 'play');
  await page.goto(`${base}/?pause-at=${n}`);
  await page.waitForFunction(() => window.demo.state === 'ready');
  await page.waitForTimeout(300);
  assert(await page.evaluate(() => window.demo.frame) === -1, 'frames came before the click');
  await page.click('#start');

  await page.waitForFunction((frame) => window.demo.paused && window.demo.shownFrame === frame, n,
                             { timeout: 60000 + n * FRAME_MS * 3, polling: 50 });
  const arrivals = await page.evaluate(() => window.demo.frameArrivals);
  const interval = (arrivals[n] - arrivals[0]) / n;
  const stats = await page.evaluate(() => window.demo.clockStats());
  console.log(`   paused at frame ${n}; frames reached the page every ${interval.toFixed(3)} ms ` +
              `(emulated refresh ${FRAME_MS.toFixed(3)} ms); clock: mean interval ` +
              `${stats.meanIntervalMs.toFixed(3)} ms, worst lateness ${stats.worstLatenessMs.toFixed(2)} ms, ` +
              `${stats.missedRefreshes} refreshes missed`);
  assert(Math.abs(interval - FRAME_MS) < FRAME_MS * 0.05, `frames came every ${interval} ms`);
  // Held: no further frame while paused.
  await page.waitForTimeout(200);
  assert(await page.evaluate(() => window.demo.frame) === n, 'the clock ran on while paused');

  const box = await page.locator('#picture').boundingBox();
  assert(Math.abs(box.width / box.height - 4 / 3) < 0.01, `the picture is ${box.width} x ${box.height}`);
  const shot = decodePng(await page.locator('#picture').screenshot());
  comparePicture(shot, reference.picture, `screenshot of frame ${n}`);

  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')]);
  assert(download.suggestedFilename() === `frame-${String(n).padStart(5, '0')}.png`,
         `the screenshot is named ${download.suggestedFilename()}`);
  const saved = decodePng(fs.readFileSync(await download.path()));
  assert(saved.width === 320 && saved.height === 200, `the screenshot is ${saved.width} x ${saved.height}`);
  comparePicture(saved, reference.picture, `saved screenshot of frame ${n}`);

  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((frame) => window.demo.shownFrame === frame + 1, n);
  await page.waitForTimeout(200);
  assert(await page.evaluate(() => window.demo.frame) === n + 1 && await page.evaluate(() => window.demo.paused),
         'a step did not show exactly one more frame');

  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'screen');
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === null);

  await page.keyboard.press(' ');
  await page.waitForFunction((frame) => window.demo.frame > frame + 10 && !window.demo.paused, n);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('the end of the demo shows the credit line in text mode', async () => {
  const page = await browser.newPage();
  const problems = watch(page, 'end');
  await page.goto(`${base}/?autoplay&start-at=${options.endFrom}`);
  await page.waitForFunction(() => ['finished', 'failed'].includes(window.demo.state), null,
                             { timeout: 120000, polling: 100 });
  const result = await page.evaluate(() => ({
    state: window.demo.state, frame: window.demo.frame,
    received: window.demo.frameArrivals.length,
    textShown: !document.getElementById('text-mode').hidden,
    text: document.getElementById('text-mode').textContent,
  }));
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
    state: window.demo.state, arrivals: window.demo.frameArrivals,
    shown: window.demo.framesShown, stats: window.demo.clockStats(),
    credit: document.getElementById('text-mode').textContent.trim(),
  }));
  await page.close();
  assert(result.state === 'finished', `the demo ended as ${result.state}`);
  assert(result.arrivals.length === frames, `${result.arrivals.length} frames reached the page`);
  const seconds = (result.arrivals[frames - 1] - result.arrivals[0]) / 1000;
  const expected = (frames - 1) * FRAME_MS / 1000;
  const { meanIntervalMs, worstLatenessMs, missedRefreshes } = result.stats;
  console.log(`   ${frames} frames in ${seconds.toFixed(2)} s (grid: ${expected.toFixed(2)} s), ` +
              `mean interval ${meanIntervalMs.toFixed(4)} ms, worst lateness ` +
              `${worstLatenessMs.toFixed(2)} ms, ${missedRefreshes} refreshes missed, ` +
              `${result.shown} presented at the browser's refresh`);
  assert(Math.abs(seconds - expected) < expected * 0.01, `the run took ${seconds} s`);
  assert(result.credit === CREDIT_LINE, `text mode shows ${JSON.stringify(result.credit)}`);
  assert(problems.length === 0, problems.join('\n'));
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
