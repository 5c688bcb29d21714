// The page's study view on a phone: prints the table docs/MEASUREMENTS.md
// gives.
//
//   node web/bench/study_bench.mjs --site build-web-site [--seconds 10]
//
// A 412 x 915 touch viewport (at device pixel ratios 1 and 2.625) with the
// CPU slowed 4 times (CDP's Emulation.setCPUThrottlingRate), playing at 1x
// in the swarm, in chromium's default headless mode (software compositing)
// and with ANGLE on SwiftShader, the view closed and open (I, the
// inspector put on the picture by a tap): the frames a second the worker
// sent and the page presented (window.demo.framesShown: put on the screen
// by a refresh), the refreshes (requestAnimationFrame callbacks), the
// refreshes the module's clock missed (its own record of late frames), and
// the main thread's busy time (CDP's Performance metric TaskDuration) as a
// share of the wall time.
import os from 'node:os';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { parseArgs } from '../test/harness.mjs';

const options = parseArgs(process.argv.slice(2), { seconds: 10 });
const MODES = [
  ['default headless', []],
  ['ANGLE SwiftShader', ['--use-gl=angle', '--use-angle=swiftshader']],
];
const RATIOS = [1, 2.625];

const server = await serve(options.site, 0);
const base = `http://127.0.0.1:${server.address().port}`;
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);

async function measure(page, cdp) {
  const take = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    const page_ = await page.evaluate(() => ({ shown: window.demo.framesShown, received: window.demo.framesReceived,
                                               refreshes: window.benchRefreshes, studyMs: window.demo.study.drawing.ms, missed: window.demo.clockStats()?.missedRefreshes ?? 0,
                                               at: performance.now() }));
    return { ...page_, busy: metric('TaskDuration') };
  };
  const first = await take();
  await page.waitForTimeout(options.seconds * 1000);
  const last = await take();
  const seconds = (last.at - first.at) / 1000;
  return {
    received: (last.received - first.received) / seconds,
    presented: (last.shown - first.shown) / seconds,
    refreshes: (last.refreshes - first.refreshes) / seconds,
    missed: last.missed - first.missed,
    busy: (last.busy - first.busy) / seconds * 100,
    study: (last.studyMs - first.studyMs) / seconds / 10,
  };
}

try {
  for (const [mode, args] of MODES) {
    const browser = await chromium.launch({ executablePath: options.chromium, headless: true,
                                            args: [...args, '--force-color-profile=srgb'] });
    for (const ratio of RATIOS) {
      for (const open of [false, true]) {
        const context = await browser.newContext({ viewport: { width: 412, height: 915 }, deviceScaleFactor: ratio,
                                                   isMobile: true, hasTouch: true });
        const page = await context.newPage();
        await page.addInitScript(() => {
          window.benchRefreshes = 0;
          const count = () => { window.benchRefreshes++; requestAnimationFrame(count); };
          requestAnimationFrame(count);
        });
        const cdp = await context.newCDPSession(page);
        await cdp.send('Performance.enable');
        await page.goto(`${base}/?autoplay`);
        await page.waitForFunction(() => window.demo.frame > 100, null, { timeout: 60000 });
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
        if (open) {
          await page.keyboard.press('Shift+KeyI');
          await page.waitForFunction(() => window.demo.study.info !== null, null, { timeout: 30000 });
          const box = await page.locator('#picture').boundingBox();
          await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 3);
        }
        await page.waitForTimeout(1000);
        const r = await measure(page, cdp);
        const renderer = await page.evaluate(() => window.demo.renderer);
        console.log(`${mode}, x${ratio}, view ${open ? 'open' : 'closed'}: ${r.received.toFixed(1)} frames/s sent, ` +
                    `${r.presented.toFixed(1)} presented of ${r.refreshes.toFixed(1)} refreshes, ${r.missed} refreshes missed, ` +
                    `main thread busy ${r.busy.toFixed(1)} %, drawing the view ${r.study.toFixed(1)} % (${renderer})`);
        await context.close();
      }
    }
    await browser.close();
  }
} finally {
  server.close();
}
