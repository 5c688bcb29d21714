// The page's benchmark through the DevTools protocol (playwright's CDP
// session on Debian's chromium headless): prints the figures docs/PAGE.md and
// docs/MEASUREMENTS.md give.
//
//   node web/bench/page_bench.mjs --site build-web-site --native build-webnative/vgademo [--data data]
//        [--seconds 10] [--gl swiftshader|default]
//
// --gl default: chromium's own headless mode (software compositing, no
// WebGL2 flags given); swiftshader (the default): WebGL2 through ANGLE's
// SwiftShader, as the browser tests run.
//
// - main-thread busy share (all tasks, and script alone) while playing at
//   1920x1080 x1, 1920x1080 x2, 2560x1440 x2, and while paused; refreshes
//   the emulated clock missed over the same time (1920x1080 x2 started by a
//   click on the start screen once the page has played ahead, the others by
//   ?autoplay); frames per second are those presented (put on the screen
//   by a refresh), beside those the worker sent;
// - click to first frame on the start screen, clicked once the page has
//   played ahead and clicked at once, and how long playing ahead takes;
// - the phone viewport (390x844 x3) with the CPU throttled 4x as Chrome's
//   audits do: frames per second and the main thread's share;
// - seek times (request to frame) for +5 s, -5 s and a scene jump, from
//   where the playing got to and from frames 3000 and 4300 of the swarm,
//   and a long seek within the swarm (+60 s from frame 100, which the
//   second module waiting at the swarm's middle takes over);
// - the ?checksums run against the native --checksums run of the same lines.
// headless chromium draws WebGL2 with SwiftShader, on the CPU but off the
// main thread: its cost shows in the GPU process, not in these figures.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { parseArgs } from '../test/harness.mjs';

const options = parseArgs(process.argv.slice(2), { seconds: 10, gl: 'swiftshader' });
if (!['swiftshader', 'default'].includes(options.gl)) throw new Error(`--gl ${options.gl}: give swiftshader or default`);

async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// Main-thread shares over `seconds` of whatever the page does.
async function busy(page, cdp, seconds) {
  const before = await metrics(cdp);
  const stats0 = await page.evaluate(() => ({ ...window.demo.clockStats(), frames: window.demo.framesReceived,
                                               shown: window.demo.framesShown }));
  await page.waitForTimeout(seconds * 1000);
  const after = await metrics(cdp);
  const stats1 = await page.evaluate(() => ({ ...window.demo.clockStats(), frames: window.demo.framesReceived,
                                               shown: window.demo.framesShown }));
  const wall = after.Timestamp - before.Timestamp;
  return {
    task: (after.TaskDuration - before.TaskDuration) / wall,
    script: (after.ScriptDuration - before.ScriptDuration) / wall,
    missed: (stats1.missedRefreshes ?? 0) - (stats0.missedRefreshes ?? 0),
    // Frames presented: put on the screen by a refresh (not the worker's
    // clock, which counts frames made).
    fps: (stats1.shown - stats0.shown) / wall,
    received: (stats1.frames - stats0.frames) / wall,
  };
}

const pct = (x) => `${(x * 100).toFixed(1)} %`;

async function main() {
  const server = await serve(options.site, 0);
  const base = `http://127.0.0.1:${server.address().port}`;
  const gl = options.gl === 'swiftshader' ? ['--use-gl=angle', '--use-angle=swiftshader'] : [];
  const browser = await chromium.launch({ executablePath: options.chromium, headless: true,
    args: [...gl, '--force-color-profile=srgb'] });
  console.log(`chromium ${browser.version()}, --gl ${options.gl}`);
  console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
  try {
    for (const [width, height, scale] of [[1920, 1080, 1], [1920, 1080, 2], [2560, 1440, 2]]) {
      const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale });
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      // The seeks' page starts as a viewer does: a click on the start screen,
      // once the page has played ahead (a page without that has no
      // demo.prerolled and starts once ready).
      const clicked = scale === 2 && width === 1920;
      await page.goto(clicked ? base : `${base}/?autoplay`);
      if (clicked) {
        await page.waitForFunction(() => window.demo.state === 'ready' && window.demo.prerolled !== false, null,
                                   { timeout: 60000 });
        await page.click('#start');
      }
      await page.waitForFunction(() => window.demo.frame > 70, null, { timeout: 60000 });
      const playing = await busy(page, cdp, options.seconds);
      console.log(`${width}x${height} x${scale} playing (${await page.evaluate(() => window.demo.renderer)}): main thread ` +
                  `${pct(playing.task)} busy (script ${pct(playing.script)}), ${playing.fps.toFixed(2)} frames/s presented ` +
                  `(${playing.received.toFixed(2)} received), ` +
                  `${playing.missed} refreshes missed in ${options.seconds} s`);
      if (scale === 2 && width === 1920) {
        await page.keyboard.press('p');
        await page.waitForFunction(() => window.demo.paused);
        await page.waitForTimeout(500);
        const paused = await busy(page, cdp, options.seconds);
        console.log(`${width}x${height} x${scale} paused: main thread ${pct(paused.task)} busy (script ${pct(paused.script)})`);
        // Seeks, each from a held frame in the swarm.
        const seeks = [];
        for (const [what, key] of [['+5 s', 'ArrowRight'], ['-5 s', 'ArrowLeft'], ['+5 s', 'ArrowRight'],
                                   ['next scene', 'PageUp'], ['previous scene', 'PageDown'], ['-5 s', 'ArrowLeft']]) {
          const count = await page.evaluate(() => window.demo.seekTimes.length);
          await page.keyboard.press(key);
          await page.waitForFunction((n) => window.demo.seekTimes.length > n, count, { timeout: 30000 });
          seeks.push(`${what} ${(await page.evaluate(() => window.demo.seekTimes.at(-1))).toFixed(0)} ms`);
        }
        console.log(`seeks while paused (request to frame): ${seeks.join(', ')}`);
      }
      await context.close();
    }

    // Click to first frame: clicked once the page has played ahead, and
    // clicked at once (playing ahead is cut short).
    const clicks = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const firstFrames = { ahead: [], atOnce: [] };
    const aheadMs = [];
    for (let round = 0; round < 5; round++) {
      for (const [which, wait] of [['ahead', true], ['atOnce', false]]) {
        const page = await clicks.newPage();
        await page.goto(base);
        await page.waitForFunction((w) => window.demo.state === 'ready' && (!w || window.demo.prerolled !== false),
                                   wait, { timeout: 60000 });
        await page.click('#start');
        await page.waitForFunction(() => window.demo.firstArrival !== null, null, { timeout: 60000 });
        const [first, ahead] = await page.evaluate(() => [window.demo.firstArrival - window.demo.startedAt,
          window.demo.prerolledAt === null || window.demo.prerolledAt === undefined ? null
            : window.demo.prerolledAt - window.demo.readyAt]);
        firstFrames[which].push(first);
        if (wait && ahead !== null) aheadMs.push(ahead);
        await page.close();
      }
    }
    await clicks.close();
    const range = (list) => (list.length ? `${Math.min(...list).toFixed(0)}-${Math.max(...list).toFixed(0)} ms` : 'none');
    console.log(`click to first frame: once played ahead ${range(firstFrames.ahead)}, clicked at once ` +
                `${range(firstFrames.atOnce)}; playing ahead ${range(aheadMs)} (5 rounds)`);

    // Seeks from a paused frame deep in the swarm: back 5 s replays the
    // swarm from its start, ahead plays on.
    const deep = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    for (const from of [3000, 4300]) {
      const page = await deep.newPage();
      await page.goto(`${base}/?autoplay&start-at=${from}&pause-at=${from}`);
      await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, from, { timeout: 60000 });
      const seeks = [];
      for (const [what, key] of [['+5 s', 'ArrowRight'], ['-5 s', 'ArrowLeft'], ['-5 s', 'ArrowLeft'],
                                 ['+5 s', 'ArrowRight'], ['next scene', 'PageUp']]) {
        const count = await page.evaluate(() => window.demo.seekTimes.length);
        await page.keyboard.press(key);
        await page.waitForFunction((n) => window.demo.seekTimes.length > n, count, { timeout: 30000 });
        const [ms, frame] = await page.evaluate(() => [window.demo.seekTimes.at(-1), window.demo.frame]);
        seeks.push(`${what} ${ms.toFixed(0)} ms (to ${frame})`);
      }
      console.log(`seeks from frame ${from}, paused: ${seeks.join(', ')}`);
      await page.close();
    }
    // A long seek within the swarm: +60 s from frame 100 is 4205 frames on;
    // the second module, waiting at the swarm's middle, plays 2005 instead.
    {
      const times = [];
      let held = 0;
      for (let run = 0; run < 5; run++) {
        const page = await deep.newPage();
        await page.goto(`${base}/?autoplay&start-at=100&pause-at=100`);
        await page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 100 &&
                                          window.demo.standby().settled, null, { timeout: 60000 });
        held = await page.evaluate(() => window.demo.standby().frame);
        const count = await page.evaluate(() => window.demo.seekTimes.length);
        await page.keyboard.press('ArrowUp');
        await page.waitForFunction((n) => window.demo.seekTimes.length > n, count, { timeout: 30000 });
        times.push(await page.evaluate(() => window.demo.seekTimes.at(-1)));
        await page.close();
      }
      times.sort((a, b) => a - b);
      const unseen = 4205 - held;
      console.log(`+60 s from frame 100, paused (the second module plays ${unseen} frames unseen), 5 runs: median ` +
                  `${times[2].toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(', ')}), ` +
                  `${(times[2] * 1000 / unseen).toFixed(1)} us a frame`);
    }
    await deep.close();

    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             isMobile: true, hasTouch: true });
    const page = await phone.newPage();
    const cdp = await phone.newCDPSession(page);
    await cdp.send('Performance.enable');
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.goto(`${base}/?autoplay`);
    await page.waitForFunction(() => window.demo.frame > 70, null, { timeout: 120000 });
    const throttled = await busy(page, cdp, options.seconds);
    console.log(`phone 390x844 x3, CPU 4x slower: ${throttled.fps.toFixed(2)} frames/s presented, main thread ` +
                `${pct(throttled.task)} busy, ${throttled.missed} refreshes missed in ${options.seconds} s`);
    await phone.close();

    const sums = await browser.newPage();
    await sums.goto(`${base}/?checksums`);
    await sums.waitForFunction(() => window.demo.state === 'finished', null, { timeout: 300000, polling: 200 });
    const pageSeconds = await sums.evaluate(() => (window.demo.finishedAt - window.demo.startedAt) / 1000);
    await sums.close();
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bench-'));
    const time = (args) => {
      const began = process.hrtime.bigint();
      execFileSync(options.native, ['--data', options.data, ...args], { stdio: 'ignore' });
      return Number(process.hrtime.bigint() - began) / 1e9;
    };
    const nativeSums = time(['--checksums', path.join(work, 'sums.txt')]);
    const nativeBare = time(['--frames', work, '--only', '7105']);
    fs.rmSync(work, { recursive: true, force: true });
    console.log(`?checksums in the page ${pageSeconds.toFixed(2)} s; native --checksums ${nativeSums.toFixed(2)} s ` +
                `(${(pageSeconds / nativeSums).toFixed(1)}x); native headless without checksums ` +
                `${nativeBare.toFixed(2)} s (${(pageSeconds / nativeBare).toFixed(1)}x)`);
  } finally {
    await browser.close();
    server.close();
  }
}

await main();
