// The timeline's thumbnails' cost on the page (docs/MEASUREMENTS.md): the
// main thread's busy share while playing at 1920x1080 with the pointer
// still on the picture, then with the pointer moving along the bar while
// the thumbnails are made (their worker) and shown; the emulated clock's
// missed refreshes over each; and when the first and the last came.
//
//   node web/bench/thumbnails_bench.mjs --site build-web-site --native build-webnative/vgademo [--seconds 4]
import os from 'node:os';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { parseArgs } from '../test/harness.mjs';
import { busy, pct } from './main_thread.mjs';

const options = parseArgs(process.argv.slice(2), { seconds: 4 });

const server = await serve(options.site, 0);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: options.chromium, headless: true,
  args: ['--use-gl=angle', '--use-angle=swiftshader', '--force-color-profile=srgb'] });
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
try {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`${base}/?autoplay`);
  await page.waitForFunction(() => window.demo.frame > 70, null, { timeout: 60000 });
  await page.mouse.move(960, 400);
  const still = await busy(page, cdp, options.seconds, async () => {});
  console.log(`playing, pointer still: main thread ${pct(still.task)} busy (script ${pct(still.script)}), ` +
              `${still.missed} refreshes missed in ${options.seconds} s`);
  const bar = await page.locator('#scrubber').boundingBox();
  const y = bar.y + bar.height / 2;
  const hovering = await busy(page, cdp, options.seconds, async () => {
    for (let i = 0; i < options.seconds * 20; i++) {
      await page.mouse.move(bar.x + ((i * 37) % 100) / 100 * bar.width, y);
      await page.waitForTimeout(50);
    }
  });
  console.log(`playing, pointer moving on the bar, thumbnails made and shown: main thread ${pct(hovering.task)} busy ` +
              `(script ${pct(hovering.script)}), ${hovering.missed} refreshes missed in ${options.seconds} s`);
  const counts = await page.evaluate(() => window.demo.thumbnails);
  console.log(`thumbnails: ${counts.made} of ${counts.wanted}, the first after ${counts.firstMs?.toFixed(0)} ms, ` +
              `all after ${counts.allMs?.toFixed(0)} ms`);
  await context.close();
} finally {
  await browser.close();
  server.close();
}
