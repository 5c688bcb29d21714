// The page's clips (docs/MEASUREMENTS.md): the time from clip-to-file to
// the file for 5 s (350 frames) as a GIF (250 pictures of 640x480) and as a
// WebCodecs WebM and MP4 (350 frames of 640x480) against the time those frames
// play, three runs each in chromium's default headless mode and with
// ANGLE's SwiftShader; and the main thread's busy share with the emulated
// clock's missed refreshes while the demo plays at 1920x1080, without a
// clip and with one being written (a 20 s loop, written again and again
// over the measured time).
//
//   node web/bench/clip_bench.mjs --site build-web-site [--seconds 4]
import os from 'node:os';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { parseArgs } from '../test/harness.mjs';
import { busy, pct } from './main_thread.mjs';

const options = parseArgs(process.argv.slice(2), { seconds: 4 });
const FRAME_S = 1796 / 125875;

// One clip through the page's API; its time as the page measured it.
async function clip(page, format) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }),
                                        page.evaluate((f) => window.vgademo.command(['clip-to-file', `bench.${f}`]), format)]);
  await download.path();
  return page.evaluate(() => window.demo.clip);
}

const server = await serve(options.site, 0);
const base = `http://127.0.0.1:${server.address().port}`;
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
try {
  for (const [what, args] of [['default headless', []], ['ANGLE SwiftShader', ['--use-gl=angle', '--use-angle=swiftshader']]]) {
    const browser = await chromium.launch({ executablePath: options.chromium, headless: true,
                                            args: [...args, '--force-color-profile=srgb'] });
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1,
                                               acceptDownloads: true });
    const page = await context.newPage();
    await page.goto(`${base}/?autoplay&start-at=1300&pause-at=1300`);
    await page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 1300, null, { timeout: 60000 });
    for (const format of ['gif', 'webm', 'mp4']) {
      for (let run = 1; run <= 3; run++) {
        const made = await clip(page, format);
        console.log(`${what}, ${format} of frames 951-1300 (${(350 * FRAME_S).toFixed(3)} s): ${made.ms.toFixed(0)} ms, ` +
                    `${(350 * FRAME_S * 1000 / made.ms).toFixed(1)} x real time, ${(made.bytes / 1e6).toFixed(1)} MB`);
      }
    }
    await context.close();

    const playing = await browser.newContext({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1,
                                               acceptDownloads: true });
    const player = await playing.newPage();
    const cdp = await playing.newCDPSession(player);
    await cdp.send('Performance.enable');
    await player.goto(`${base}/?autoplay&ab=28.5-48.5`);
    await player.waitForFunction(() => window.demo.frame > 2050, null, { timeout: 60000 });
    await player.mouse.move(960, 400);
    const still = await busy(player, cdp, options.seconds, async () => {});
    console.log(`${what}, playing: main thread ${pct(still.task)} busy (script ${pct(still.script)}), ` +
                `${still.missed} refreshes missed in ${options.seconds} s`);
    for (const format of ['gif', 'webm', 'mp4']) {
      const clipping = await busy(player, cdp, options.seconds, async () => {
        const until = Date.now() + options.seconds * 1000;
        while (Date.now() < until) await clip(player, format);
      });
      console.log(`${what}, playing while 20 s ${format} clips are written: main thread ${pct(clipping.task)} busy ` +
                  `(script ${pct(clipping.script)}), ${clipping.missed} refreshes missed in ${options.seconds} s; ` +
                  `the last clip took ${(await player.evaluate(() => window.demo.clip.ms)).toFixed(0)} ms ` +
                  `for ${(1400 * FRAME_S).toFixed(1)} s`);
    }
    await playing.close();
    await browser.close();
  }
} finally {
  server.close();
}
