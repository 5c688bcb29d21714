// Frames presented by each painter in headless chromium: prints the table
// docs/MEASUREMENTS.md gives.
//
//   node web/bench/present_bench.mjs --site build-web-site [--seconds 10]
//
// For chromium's default headless mode and for ANGLE on SwiftShader (the
// browser tests' mode), at 1920x1080 x2 and 2560x1440 x2: the frames per
// second presented (window.demo.framesShown: put on the screen by a
// refresh) and received from the worker, for WebGL2 kept (?webgl2), the 2D
// path (?canvas2d) and the page's own choice, with the renderer it took
// and why.
import os from 'node:os';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { parseArgs } from '../test/harness.mjs';

const options = parseArgs(process.argv.slice(2), { seconds: 10 });
const MODES = [
  ['default headless', []],
  ['ANGLE SwiftShader', ['--use-gl=angle', '--use-angle=swiftshader']],
];
const SIZES = [[1920, 1080, 2], [2560, 1440, 2]];
const PAINTERS = [['WebGL2 kept', '&webgl2'], ['2D', '&canvas2d'], ['the page\'s choice', '']];

const server = await serve(options.site, 0);
const base = `http://127.0.0.1:${server.address().port}`;
console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
try {
  for (const [mode, args] of MODES) {
    const browser = await chromium.launch({ executablePath: options.chromium, headless: true,
                                            args: [...args, '--force-color-profile=srgb'] });
    for (const [width, height, scale] of SIZES) {
      for (const [what, query] of PAINTERS) {
        const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale });
        const page = await context.newPage();
        await page.goto(`${base}/?autoplay${query}`);
        // Past the 2 s the page watches its presentation over.
        await page.waitForFunction(() => window.demo.frame > 200, null, { timeout: 60000 });
        const take = () => page.evaluate(() => ({ shown: window.demo.framesShown, received: window.demo.framesReceived,
                                                  at: performance.now() }));
        const first = await take();
        await page.waitForTimeout(options.seconds * 1000);
        const last = await take();
        const seconds = (last.at - first.at) / 1000;
        const info = await page.evaluate(() => `${window.demo.renderer}${window.demo.rendererReason ? `: ${window.demo.rendererReason}` : ''}`);
        console.log(`${mode}, ${width}x${height} x${scale}, ${what}: ` +
                    `${((last.shown - first.shown) / seconds).toFixed(1)} frames/s presented, ` +
                    `${((last.received - first.received) / seconds).toFixed(1)} received (${info})`);
        await context.close();
      }
    }
    await browser.close();
  }
} finally {
  server.close();
}
