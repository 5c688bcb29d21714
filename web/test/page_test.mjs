// Browser tests of the page's player habits, accessibility, presentation and
// sharing, by real input (mouse, keys, touch) in Debian's chromium:
// the GPU scale and its 2D fallback show the native frame and draw nothing
// while paused; taps, clicks, the bar, the cursor, the timeline's tooltip,
// the link to a moment, ?t= and ?autoplay=0; the names, the slider's time,
// the focus order and the help dialog; the tags, the preview picture and
// the manifest a shared link and a phone's home screen use.
//
//   node web/test/page_test.mjs --site build-web-site --native build-webnative/vgademo [--data data]
//        [--only WORD]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { assert, differingPixels, NativeFrames, parseArgs, runTests, savedFrame, watch } from './harness.mjs';
import { decodePng } from './png.mjs';

const options = parseArgs(process.argv.slice(2));
const native = new NativeFrames(options.native, options.data);
const DESKTOP = { viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 };
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const PHONE_LANDSCAPE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const FRAME = 6000;   // lens frame 575: sharp edges of every colour
const HIDDEN = '#paused-sign, #osd, #controls, #banner, #message, #flash { visibility: hidden !important; }';

async function open(browser, url, device = DESKTOP, init = null) {
  const context = await browser.newContext(device);
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const problems = watch(page, url);
  await page.goto(url);
  return { context, page, problems };
}

const barOpacity = (page) => page.evaluate(() => getComputedStyle(document.getElementById('controls')).opacity);
const waitBar = (page, shown) => page.waitForFunction((s) =>
  getComputedStyle(document.getElementById('controls')).opacity === (s ? '1' : '0'), shown, { timeout: 15000 })
  .catch(() => { throw new Error(`the bar did not ${shown ? 'show' : 'hide'}`); });
const playingPast = (page, n) => page.waitForFunction((f) => !window.demo.paused && window.demo.frame > f, n,
                                                        { timeout: 30000 });

// Reads each VGA pixel at the centre of the area it covers on a screenshot.
function centres(shot, rect) {
  const rgba = new Uint8Array(320 * 200 * 4);
  for (let y = 0; y < 200; y++) {
    for (let x = 0; x < 320; x++) {
      const sx = Math.floor(rect.left + (x + 0.5) * rect.width / 320);
      const sy = Math.floor(rect.top + (y + 0.5) * rect.height / 200);
      rgba.set(shot.rgba.subarray((sy * shot.width + sx) * 4, (sy * shot.width + sx) * 4 + 4), (y * 320 + x) * 4);
    }
  }
  return { width: 320, height: 200, rgba };
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

test('the GPU scale and the 2D fallback show the native frame and draw nothing while paused', async ({ browser, base }) => {
  const report = [];
  for (const [what, query, init, renderer] of [
    // The tests' chromium draws WebGL2 with SwiftShader: in software.
    ['WebGL2 kept by ?webgl2', '&webgl2', null, 'webgl2'],
    ['WebGL2 drawn in software', '', null, '2d'],
    ['without WebGL2', '', () => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    }, '2d'],
  ]) {
    const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=${FRAME}&pause-at=${FRAME}${query}`,
                                                   { viewport: { width: 1366, height: 768 }, deviceScaleFactor: 2 }, init);
    await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, FRAME, { timeout: 60000 });
    assert(await page.evaluate(() => window.demo.renderer) === renderer, `${what}: the page draws with ${await page.evaluate(() => window.demo.renderer)}`);
    const reason = await page.evaluate(() => window.demo.rendererReason ?? '');
    assert(/software/.test(reason) === (what === 'WebGL2 drawn in software'), `${what}: the page says '${reason}'`);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const layout = await page.evaluate(() => window.demo.layout);
    const shot = decodePng(await page.screenshot({ style: HIDDEN }));
    const differ = differingPixels(centres(shot, layout), native.picture(FRAME));
    assert(differ === 0, `${what}: ${differ} pixel centres differ from the native frame`);
    // Paused and unchanged: no drawing at the refreshes that follow.
    const drawn = await page.evaluate(() => window.demo.drawing.count);
    await page.evaluate(() => new Promise((r) => { let n = 0; const tick = () => (++n < 30 ? requestAnimationFrame(tick) : r()); requestAnimationFrame(tick); }));
    const after = await page.evaluate(() => window.demo.drawing.count);
    assert(after === drawn, `${what}: ${after - drawn} pictures drawn in 30 refreshes while paused`);
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
    report.push(`${what}: ${layout.width} x ${layout.height}, exact`);
  }
  console.log(`   ${report.join('; ')}`);
});

test('a WebGL2 that presents too few frames gives way to the 2D path, which shows the native frame', async ({ browser, base }) => {
  // A GPU that does not say it is software, but is given a refresh only
  // every 100 ms (as a GPU that cannot keep up is): 9 frames presented a
  // second while the worker sends 70.
  const PAUSE = 500;
  const { context, page, problems } = await open(browser, `${base}/?autoplay&pause-at=${PAUSE}`,
                                                 { viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 }, () => {
    const get = WebGL2RenderingContext.prototype.getParameter;
    WebGL2RenderingContext.prototype.getParameter = function (name) {
      return name === 0x9246 || name === 0x1f01 ? 'ANGLE (Test, a slow GPU)' : get.call(this, name);
    };
    const frame = window.requestAnimationFrame.bind(window);
    window.slowRefreshes = true;
    window.requestAnimationFrame = (callback) => (window.slowRefreshes
      ? setTimeout(() => frame(callback), 100) : frame(callback));
  });
  await page.waitForFunction(() => window.demo.framesShown > 0 && window.demo.renderer === 'webgl2', null, { timeout: 60000 });
  await page.waitForFunction(() => window.demo.renderer === '2d', null, { timeout: 30000 })
    .catch(async () => { throw new Error(`still ${await page.evaluate(() => window.demo.renderer)} at frame ${await page.evaluate(() => window.demo.frame)}`); });
  const reason = await page.evaluate(() => window.demo.rendererReason);
  assert(/^the 2D path: WebGL2 presented \d+\.\d of \d+\.\d frames\/s$/.test(reason), `the page says '${reason}'`);
  await page.evaluate(() => { window.slowRefreshes = false; });
  await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, PAUSE, { timeout: 60000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const layout = await page.evaluate(() => window.demo.layout);
  const differ = differingPixels(centres(decodePng(await page.screenshot({ style: HIDDEN })), layout), native.picture(PAUSE));
  assert(differ === 0, `after the change of painter ${differ} pixel centres differ from the native frame`);
  console.log(`   ${reason}`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('mouse habits: click pauses, the bar stays while paused or pressed, the cursor hides, a tooltip tells the time', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/?autoplay`);
  await playingPast(page, 30);
  // Paused by the key: the bar shows without a mouse move.
  await page.keyboard.press(' ');
  await waitBar(page, true);
  await page.keyboard.press(' ');
  await playingPast(page, await page.evaluate(() => window.demo.frame));
  // A click on the picture pauses, another plays.
  await page.mouse.click(640, 300);
  await page.waitForFunction(() => window.demo.paused);
  await page.mouse.click(640, 300);
  await page.waitForFunction(() => !window.demo.paused);
  // Still while playing: the bar and the cursor go.
  await waitBar(page, false);
  assert(await page.evaluate(() => getComputedStyle(document.getElementById('picture')).cursor) === 'none',
         'the cursor shows over the playing picture');
  // Held down on the timeline, the bar stays past its time.
  await page.mouse.move(640, 900);
  await waitBar(page, true);
  const box = await page.locator('#scrubber').boundingBox();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2);
  const tip = await page.innerText('#scrub-tip');
  assert(/^0:5\d\.\d{3} · frame 35\d\d · swarm$/.test(tip), `the timeline's tooltip reads '${tip}'`);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.52, box.y + box.height / 2, { steps: 3 });
  await page.waitForTimeout(2600);   // longer than the bar's 2 s
  assert(await barOpacity(page) === '1', 'the bar faded with the mouse button down on it');
  await page.mouse.up();
  await page.mouse.move(640, 300);
  await waitBar(page, false);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('touch habits: a tap only shows the bar, a double tap on a side seeks, the bar fits one row in landscape', async ({ browser, base }) => {
  const start = await open(browser, `${base}/`, PHONE);
  await start.page.waitForFunction(() => window.demo.state === 'ready');
  assert(await start.page.locator('#touch-hints').isVisible() && await start.page.locator('#key-hints').isHidden(),
         'the start screen gives key hints on a phone');
  await start.context.close();
  const { context, page, problems } = await open(browser, `${base}/?autoplay`, PHONE);
  await playingPast(page, 30);
  await waitBar(page, false);
  const box = await page.locator('#picture').boundingBox();
  await page.touchscreen.tap(box.x + box.width * 0.5, box.y + box.height * 0.5);
  await waitBar(page, true);
  assert(!(await page.evaluate(() => window.demo.paused)), 'the first tap paused');
  // A double tap on the right third: 5 s on.
  const before = await page.evaluate(() => window.demo.frame);
  await page.touchscreen.tap(box.x + box.width * 0.85, box.y + box.height * 0.5);
  await page.touchscreen.tap(box.x + box.width * 0.85, box.y + box.height * 0.5);
  await page.waitForFunction((n) => window.demo.frame >= n + 350, before, { timeout: 30000 });
  await context.close();
  assert(problems.length === 0, problems.join('\n'));

  const side = await open(browser, `${base}/?autoplay&pause-at=20`, PHONE_LANDSCAPE);
  await side.page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 20, null, { timeout: 60000 });
  await waitBar(side.page, true);
  const bar = await side.page.evaluate(() => {
    const tops = [...document.querySelectorAll('#controls button')].map((b) => Math.round(b.getBoundingClientRect().top));
    const picture = document.getElementById('picture').getBoundingClientRect();
    const r = document.getElementById('controls').getBoundingClientRect();
    const covered = Math.max(0, picture.bottom - r.top) / picture.height;
    return { rows: new Set(tops).size, covered, right: Math.max(...[...document.querySelectorAll('#controls button')].map((b) => b.getBoundingClientRect().right)) };
  });
  assert(bar.rows === 1 && bar.right <= 844, `in landscape the bar's buttons take ${bar.rows} rows, reaching ${bar.right}`);
  assert(bar.covered < 0.3, `in landscape the bar covers ${(bar.covered * 100).toFixed(0)} % of the picture`);
  await side.context.close();
  console.log(`   landscape bar: one row over ${(bar.covered * 100).toFixed(0)} % of the picture`);
});

test('on a 1280 px screen the bar is one row of buttons', async ({ browser, base }) => {
  // The bar as a laptop shows it, loaded but not started: every button there.
  const laptop = { viewport: { width: 1280, height: 720 } };
  const { context, page, problems } = await open(browser, `${base}/`, laptop);
  await page.waitForFunction(() => window.demo.state === 'ready');
  const rows = await page.evaluate(() => new Set([...document.querySelectorAll('#controls button')]
    .filter((b) => b.offsetParent).map((b) => Math.round(b.getBoundingClientRect().top))).size);
  assert(rows === 1, `at 1280 x 720 the bar's buttons take ${rows} rows`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('a link to the moment, ?t= and ?autoplay=0 open where they say', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=2000&pause-at=2000`);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 2000, null, { timeout: 60000 });
  await page.keyboard.press('y');
  await page.waitForFunction(() => window.demo.copiedLink);
  const link = new URL(await page.evaluate(() => window.demo.copiedLink));
  assert(link.searchParams.get('t') === '28.536' && !link.searchParams.has('start-at'), `the link is ${link}`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
  for (const [query, first] of [[`t=${link.searchParams.get('t')}&autoplay`, 2000], ['t=1:02.781&autoplay', 4400], ['t=62&autoplay', 4345]]) {
    const opened = await open(browser, `${base}/?${query}`);
    await opened.page.waitForFunction(() => window.demo.framesReceived > 0, null, { timeout: 60000 });
    const shown = await opened.page.evaluate(() => window.demo.firstFrame);
    assert(shown === first, `?${query} starts at frame ${shown}, not ${first}`);
    await opened.context.close();
  }
  // A problem tells the option as typed: '+' is not a space.
  const plus = await open(browser, `${base}/?t=+5`);
  await plus.page.waitForSelector('#problems', { state: 'visible' });
  const told = await plus.page.innerText('#problems');
  assert(told.startsWith('?t=+5 is ignored'), `?t=+5 is told as: ${told}`);
  await plus.context.close();
  const off = await open(browser, `${base}/?autoplay=0`);
  await off.page.waitForFunction(() => window.demo.state === 'ready');
  await off.page.waitForTimeout(300);
  assert(await off.page.evaluate(() => window.demo.state) === 'ready', '?autoplay=0 started the demo');
  await off.context.close();
});

test('?ab= opens looping its range, and "copy link" gives the loop while one is set', async ({ browser, base }) => {
  // 10 s to 11 s: frames 701 to 771.
  const { context, page, problems } = await open(browser, `${base}/?ab=10-11&autoplay`);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.waitForFunction(() => window.demo.framesReceived > 0, null, { timeout: 60000 });
  const loop = await page.evaluate(() => ({ ...window.demo.abLoop, first: window.demo.firstFrame }));
  assert(loop.a === 701 && loop.b === 771 && loop.first === 701, `?ab=10-11 gives ${JSON.stringify(loop)}`);
  // Played into its end, it goes back to its start (and never further on).
  await page.waitForFunction(() => window.demo.frame >= 760, null, { timeout: 30000 });
  await page.waitForFunction(() => window.demo.frame < 720, null, { timeout: 30000 });
  const late = await page.evaluate(() => window.demo.frame);
  assert(late <= 771, `the loop played on to frame ${late}`);
  await page.keyboard.press('y');
  await page.waitForFunction(() => window.demo.copiedLink);
  const link = new URL(await page.evaluate(() => window.demo.copiedLink));
  assert(link.searchParams.get('ab') === '10.002-11.001' && !link.searchParams.has('t'), `the link is ${link}`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
  // The copied link opens the same loop; a loop past the end is refused.
  const again = await open(browser, `${base}/?${link.searchParams}&autoplay`);
  await again.page.waitForFunction(() => window.demo.framesReceived > 0, null, { timeout: 60000 });
  const same = await again.page.evaluate(() => window.demo.abLoop);
  assert(same.a === 701 && same.b === 771, `the copied link loops ${JSON.stringify(same)}`);
  await again.context.close();
  const bad = await open(browser, `${base}/?ab=1:00-9:00`);
  await bad.page.waitForFunction(() => window.demo.state === 'ready', null, { timeout: 60000 });
  const refused = await bad.page.evaluate(() => [window.demo.abLoop.a, window.demo.optionProblems.join('; ')]);
  assert(refused[0] === null && /\?ab=1:00-9:00 is ignored/.test(refused[1]), `?ab past the end: ${refused}`);
  await bad.context.close();
});

test('hovering the bar shows the exact frame under the pointer as a thumbnail', async ({ browser, base }) => {
  const { page, context, problems } = await open(browser, `${base}/?autoplay&start-at=2000&pause-at=2000`);
  await page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 2000, null, { timeout: 60000 });
  const bar = await page.locator('#scrubber').boundingBox();
  const y = bar.y + bar.height / 2;
  for (const share of [0.71, 0.93, 0.35]) {
    const x = Math.round(bar.x + share * bar.width);
    await page.mouse.move(x, y - 40);
    await page.mouse.move(x, y);
    const tip = await page.innerText('#scrub-tip');
    const frame = Number(/frame (\d+)/.exec(tip)?.[1]);
    assert(await page.getAttribute('#scrub-tip', 'role') === 'tooltip', 'the tooltip has no role');
    // The thumbnails come in the background: the one of this frame, in time.
    await page.waitForFunction((f) => document.getElementById('scrub-thumb').dataset.frame === String(f), frame,
                               { timeout: 30000 }).catch(() => { throw new Error(`no thumbnail of frame ${frame}`); });
    const rect = await page.locator('#scrub-thumb').boundingBox();
    const shot = decodePng(await page.screenshot({ clip: rect }));
    assert(shot.width === 160 && shot.height === 120, `the thumbnail is ${shot.width} x ${shot.height}`);
    // Each pixel the frame's pixel under its centre, as the window's.
    const want = native.picture(frame);
    let differ = 0;
    for (let ty = 0; ty < 120; ty++) {
      for (let tx = 0; tx < 160; tx++) {
        const s = (ty * 160 + tx) * 4;
        const w = (Math.floor((2 * ty + 1) * 200 / 240) * 320 + Math.floor((2 * tx + 1) * 320 / 320)) * 4;
        for (let c = 0; c < 3; c++) if (shot.rgba[s + c] !== want.rgba[w + c]) { differ++; break; }
      }
    }
    assert(differ === 0, `${differ} pixels of the thumbnail differ from frame ${frame} (${tip})`);
  }
  const counts = await page.evaluate(() => window.demo.thumbnails);
  console.log(`   thumbnails: ${counts.made} of ${counts.wanted}, the first after ${counts.firstMs?.toFixed(0)} ms, all after ${counts.allMs?.toFixed(0)} ms`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

// A page of another origin (served by the test itself) that embeds the
// player and asks it things through postMessage.
const embedderPage = (src) => `<!doctype html><title>A post</title><p>A post about the demo.</p>
<input id="field" autofocus><iframe id="player" src="${src}" width="640" height="480"></iframe>
<script>
  let next = 1;
  window.ask = (command, wait = 10000) => new Promise((resolve) => {
    const id = next++;
    const timer = setTimeout(() => resolve(null), wait);
    addEventListener('message', function heard(event) {
      if (event.data?.request_id !== id) return;
      removeEventListener('message', heard);
      clearTimeout(timer);
      resolve({ origin: event.origin, ...event.data });
    });
    document.getElementById('player').contentWindow.postMessage({ command, request_id: id }, '*');
  });
</script>`;

async function openEmbedded(browser, base, query) {
  // A second server, on another port: another origin.
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(embedderPage(`${base}/?${query}`));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const embedder = `http://127.0.0.1:${server.address().port}`;
  const context = await browser.newContext(DESKTOP);
  context.on('close', () => server.close());
  const page = await context.newPage();
  const problems = watch(page, query);
  await page.goto(`${embedder}/post.html`);
  let frame = null;
  await page.waitForFunction(() => document.getElementById('player').contentWindow !== null);
  for (let tries = 0; !frame && tries < 100; tries++) {
    frame = page.frames().find((f) => f.url().startsWith(base));
    if (!frame) await page.waitForTimeout(50);
  }
  assert(frame, `no frame of ${base} in ${page.frames().map((f) => f.url()).join(', ')}`);
  await frame.waitForFunction(() => window.demo?.state === 'ready', null, { timeout: 60000 });
  return { context, page, frame, problems };
}

test('?embed on another origin: the player alone, no key before a click, driven by postMessage', async ({ browser, base }) => {
  const { context, page, frame, problems } = await openEmbedded(browser, base, 'embed&ab=10-11');
  // Only the player: nothing to scroll, no make-it-yours, no key hints.
  const look = await frame.evaluate(() => ({
    scrolls: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth,
    make: getComputedStyle(document.getElementById('make-button')).display,
    hints: getComputedStyle(document.getElementById('key-hints')).display,
  }));
  assert(!look.scrolls && look.make === 'none' && look.hints === 'none', `the embed shows ${JSON.stringify(look)}`);
  // The embedding page keeps its focus, and the keys typed there stay there.
  assert(await page.evaluate(() => document.activeElement.id) === 'field', 'the player took the focus');
  await page.click('#field');
  await page.keyboard.type('l f');
  assert(await page.inputValue('#field') === 'l f', 'the embedding page lost its keys');
  assert(await frame.evaluate(() => window.demo.state) === 'ready', 'a key on the embedding page started the player');

  const play = await page.evaluate(() => window.ask(['play']));
  assert(play?.error === 'success' && play.origin === new URL(base).origin, `play: ${JSON.stringify(play)}`);
  await frame.waitForFunction(() => window.demo.framesReceived > 0, null, { timeout: 60000 });
  const at = await page.evaluate(() => window.ask(['get_property', 'frame']));
  assert(at.error === 'success' && at.data >= 701 && at.data <= 771, `frame in the ?ab loop: ${JSON.stringify(at)}`);
  assert((await page.evaluate(() => window.ask(['pause']))).error === 'success', 'pause failed');
  await frame.waitForFunction(() => window.demo.paused);
  assert((await page.evaluate(() => window.ask(['seek', 20]))).error === 'success', 'seek failed');
  // (The frame on the screen at 20 s, as every time is taken: 1401.)
  await frame.waitForFunction(() => window.demo.shownFrame === 1401, null, { timeout: 30000 });
  const state = await page.evaluate(async () => [await window.ask(['get_property', 'time-pos']),
                                                 await window.ask(['get_property', 'pause'])]);
  assert(20 - state[0].data >= 0 && 20 - state[0].data < 1796 / 125875 && state[1].data === true,
         `after the seek: ${JSON.stringify(state)}`);
  // Only the player's commands: nothing else is done, and said so.
  for (const [command, error] of [[['load', 'x.zip'], 'invalid command: load'],
                                  [['get_property', 'path'], 'property unavailable: path'],
                                  [['seek', 'soon'], 'seek wants a time in seconds'],
                                  // A clip writes a file: not for the embedding page.
                                  [['clip-to-file', 'x.gif'], 'invalid command: clip-to-file']]) {
    const reply = await page.evaluate((c) => window.ask(c), command);
    assert(reply?.error === error, `${JSON.stringify(command)}: ${JSON.stringify(reply)}`);
  }
  // Once clicked, the player takes its keys.
  await page.click('#player');
  await page.keyboard.press('Space');
  await frame.waitForFunction(() => !window.demo.paused, null, { timeout: 10000 });
  await context.close();
  assert(problems.length === 0, problems.join('\n'));

  // ?embed-origin: commands from any other origin get no answer and do nothing.
  const limited = await openEmbedded(browser, base, 'embed&embed-origin=http://elsewhere.test');
  assert(await limited.page.evaluate(() => window.ask(['play'], 1500)) === null, 'another origin was answered');
  assert(await limited.frame.evaluate(() => window.demo.state) === 'ready', 'another origin started the player');
  await limited.context.close();
});

test('"copy embed code" gives a 4:3 iframe of the moment or the loop', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=2000&pause-at=2000`);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 2000, null, { timeout: 60000 });
  await page.keyboard.press('Shift+E');
  await page.waitForFunction(() => window.demo.copiedEmbedCode);
  const code = await page.evaluate(() => window.demo.copiedEmbedCode);
  const src = /src="([^"]+)"/.exec(code)?.[1]?.replaceAll('&amp;', '&');
  assert(/width="640" height="480"/.test(code) && src, `the code is ${code}`);
  const url = new URL(src);
  assert(url.searchParams.has('embed') && url.searchParams.get('t') === '28.536', `the frame's address is ${src}`);
  assert(await page.evaluate(() => navigator.clipboard.readText()) === code, 'the clipboard holds something else');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('accessibility: names that say what they do, the time as the slider value, the focus order, the help dialog', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=4500&pause-at=4500&nothing`, PHONE);
  await page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 4500, null, { timeout: 60000 });
  const names = await page.evaluate(() => [...document.querySelectorAll('#controls button')].map((b) =>
    [b.id, b.getAttribute('aria-label') ?? b.textContent.trim()]));
  for (const [id, name] of names)
    assert(/^[A-Z][a-z]+( [a-z0-9A-Z]+)*$/.test(name), `#${id} is named '${name}'`);
  assert(names.find(([id]) => id === 'pause')[1] === 'Play', 'the paused button does not offer to play');
  const valueText = await page.getAttribute('#scrubber', 'aria-valuetext');
  assert(valueText === '1:04.206 of 1:41.389, cloud frame 101 of 1025', `the slider's value text is '${valueText}'`);
  assert(await page.getAttribute('#problems', 'role') === null, '#problems carries a role');
  assert(await page.getAttribute('#picture', 'role') === 'img', 'the picture has no role');
  // The banner of URL notes can be closed.
  await page.tap('#banner-close');
  assert(await page.locator('#banner').isHidden(), 'the banner stays');
  // The icon-only bar draws its icons (no font need have U+26F6 or
  // U+1F517: where none has, both were the same empty box).
  await page.tap('#picture');
  await waitBar(page, true);
  const lit = [];
  for (const id of ['fullscreen', 'copy-link']) {
    const icon = decodePng(await page.locator(`#${id} .icon`).screenshot());
    lit.push(icon.rgba.filter((v, i) => i % 4 === 0 && v > 150).length);
    lit.push(icon);
  }
  assert(lit[0] > 10 && lit[2] > 10, `the icons have ${lit[0]} and ${lit[2]} lit pixels`);
  assert(lit[1].width !== lit[3].width || Buffer.compare(Buffer.from(lit[1].rgba), Buffer.from(lit[3].rgba)) !== 0,
         'the fullscreen and link icons are the same picture');
  // The help on a phone: across the screen, at its top with its title in view.
  await page.tap('#help-button');
  await page.waitForSelector('#help', { state: 'visible' });
  const help = await page.evaluate(() => {
    const box = document.getElementById('help').getBoundingClientRect();
    return { box: box.toJSON(), scrollTop: document.getElementById('help').scrollTop,
             title: document.getElementById('help-title').getBoundingClientRect().toJSON() };
  });
  assert(help.box.width >= 0.85 * 390 && help.box.left >= 0 && help.box.right <= 390,
         `on a 390 px phone the help is ${Math.round(help.box.width)} px wide, from ${Math.round(help.box.left)}`);
  assert(help.scrollTop === 0 && help.box.top >= 0 && help.box.bottom <= 844 && help.title.top >= help.box.top,
         `the help opens scrolled by ${help.scrollTop} px, its title at ${Math.round(help.title.top)}`);
  await page.tap('#help-close');
  await page.waitForSelector('#help', { state: 'hidden' });
  await context.close();
  assert(problems.length === 0, problems.join('\n'));

  const desk = await open(browser, `${base}/?autoplay&pause-at=10`);
  const p = desk.page;
  await p.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 10, null, { timeout: 60000 });
  // WCAG 2.5.3: a button is found by the words it shows (as voice control
  // finds it).
  const labelled = await p.evaluate(() => [...document.querySelectorAll('#controls button .label')]
    .map((label) => [label.parentElement.id, label.textContent.trim()]));
  for (const [id, label] of labelled) {
    const found = await p.getByRole('button', { name: label }).evaluateAll((list) => list.map((b) => b.id));
    assert(found.includes(id), `the button showing '${label}' is not found by it (found: ${found.join(', ')})`);
  }
  assert((await p.getAttribute('#pause', 'title')).includes('Space or p,'), 'the pause button names another key');
  await p.focus('#monitor');
  await p.keyboard.press('Tab');
  assert(await p.evaluate(() => document.getElementById('controls').contains(document.activeElement)),
         `Tab from the picture goes to ${await p.evaluate(() => document.activeElement.id)}`);
  await p.keyboard.press('?');
  await p.waitForSelector('#help', { state: 'visible' });
  assert((await p.innerText('#help-keys')).includes('Shift+Right'), 'the help lacks the keys table');
  for (const key of ['Tab', 'Shift+Tab', 'Tab'])
    await p.keyboard.press(key);
  assert(await p.evaluate(() => document.getElementById('help').contains(document.activeElement)),
         'the focus left the help dialog');
  await p.keyboard.press('Escape');
  await p.waitForSelector('#help', { state: 'hidden' });
  // Full screen and back: the button says which.
  await p.click('#fullscreen');
  await p.waitForFunction(() => document.fullscreenElement !== null);
  await p.waitForFunction(() => document.getElementById('fullscreen').getAttribute('aria-label') === 'Exit full screen')
    .catch(() => { throw new Error('in full screen the button does not offer to exit'); });
  await p.keyboard.press('f');
  await p.waitForFunction(() => document.fullscreenElement === null);
  await p.waitForFunction(() => document.getElementById('fullscreen').getAttribute('aria-label') === 'Full screen')
    .catch(() => { throw new Error('out of full screen the button does not offer full screen'); });
  await desk.context.close();
  assert(desk.problems.length === 0, desk.problems.join('\n'));
});

test('the end and the error screen: Replay clears "The end.", nothing shows through the error screen', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=${native.total - 30}`);
  await page.waitForFunction(() => window.demo.state === 'finished', null, { timeout: 60000 });
  assert(await page.textContent('#message') === 'The end.', 'the end is not told');
  await page.click('#replay');
  await page.waitForFunction(() => window.demo.state === 'running' && window.demo.frame >= 0 && window.demo.frame < 100);
  assert(await page.textContent('#message') === '', `replaying, the page says '${await page.textContent('#message')}'`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
  // At the end, a fatal error on the seek back: the error screen alone.
  const failing = await open(browser, `${base}/?autoplay&start-at=${native.total - 30}`);
  await failing.page.waitForFunction(() => window.demo.state === 'finished', null, { timeout: 60000 });
  await failing.page.evaluate(() => window.demo.failInsideModule('the test broke the frame hand-over'));
  await failing.page.keyboard.press('ArrowLeft');
  await failing.page.waitForSelector('#fatal', { state: 'visible' });
  assert(await failing.page.locator('#message').isHidden(),
         `'${await failing.page.textContent('#message')}' shows through the error screen`);
  await failing.context.close();
});

test('fullscreen where a frame does not allow it says why; loading clear of the timeline; reduced motion stills the spinner',
     async ({ browser, base }) => {
  const context = await browser.newContext(DESKTOP);
  const page = await context.newPage();
  const problems = watch(page, 'a frame without allow="fullscreen"');
  await page.setContent(`<iframe src="${base}/?autoplay&pause-at=10" width="800" height="600"></iframe>`);
  const frame = page.frames()[1];
  await frame.waitForFunction(() => window.demo?.paused && window.demo.shownFrame === 10, null, { timeout: 60000 });
  await frame.click('#picture');   // plays
  await frame.press('#monitor', 'f');
  await frame.waitForSelector('#flash', { state: 'visible' });
  const said = await frame.textContent('#flash');
  assert(said.includes('allow="fullscreen"'), `in a frame without fullscreen 'f' says '${said}'`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));

  // The module held back: the loading figure shows, and not over the timeline.
  const slow = await browser.newContext({ ...DESKTOP, reducedMotion: 'reduce' });
  const held = await slow.newPage();
  let release;
  const wasm = new Promise((resolve) => { release = resolve; });
  await held.route(/demo\.[0-9a-f]+\.wasm$/, async (route) => {
    await wasm;
    await route.continue();
  });
  await held.goto(`${base}/`);
  await held.waitForSelector('#loading', { state: 'visible' });
  const [bar, line] = await Promise.all(['#loading-bar', '#timeline'].map((s) => held.locator(s).boundingBox()));
  assert(bar.y + bar.height <= line.y || bar.y >= line.y + line.height,
         `the loading bar (${bar.y}-${bar.y + bar.height}) lies over the timeline (${line.y}-${line.y + line.height})`);
  const spin = await held.evaluate(() => getComputedStyle(document.querySelector('#busy .spinner')).animationName);
  assert(spin === 'none', `under reduced motion the Seeking spinner turns (${spin})`);
  release();
  await held.waitForFunction(() => window.demo.state === 'ready', null, { timeout: 60000 });
  await slow.close();
});

test('a shared link and a home screen find a description, a preview picture, icons and a manifest', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/`);
  await page.waitForFunction(() => window.demo.state === 'ready');
  const meta = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('meta[name], meta[property]')]
    .map((m) => [m.getAttribute('name') ?? m.getAttribute('property'), m.content])));
  for (const name of ['description', 'og:title', 'og:description', 'og:image', 'twitter:card', 'twitter:image', 'theme-color'])
    assert(meta[name], `no ${name}`);
  assert(meta['twitter:card'] === 'summary_large_image', `twitter:card is ${meta['twitter:card']}`);
  const preview = decodePng(fs.readFileSync(path.join(options.site, meta['og:image'])));
  assert(preview.width === 1200 && preview.height === 630, `the preview is ${preview.width} x ${preview.height}`);
  // The frame between black bars: 840 x 630 in the middle, black outside.
  const at = (x, y) => [...preview.rgba.subarray((y * 1200 + x) * 4, (y * 1200 + x) * 4 + 3)];
  assert(at(100, 300).every((v) => v === 0) && at(1100, 300).every((v) => v === 0), 'the bars are not black');
  const frame = native.picture(FRAME);
  const f = (x, y) => [...frame.rgba.subarray((y * 320 + x) * 4, (y * 320 + x) * 4 + 3)];
  // Frame pixel (160, 100) covers preview pixels 600..602 x 315..317 alone.
  assert(String(at(601, 316)) === String(f(160, 100)), `the preview's middle is ${at(601, 316)}, the frame's ${f(160, 100)}`);
  const manifestUrl = await page.getAttribute('link[rel=manifest]', 'href');
  const manifest = JSON.parse(fs.readFileSync(path.join(options.site, manifestUrl), 'utf8'));
  assert(manifest.display === 'fullscreen' && manifest.theme_color && manifest.start_url, `the manifest: ${JSON.stringify(manifest)}`);
  for (const icon of manifest.icons) {
    const png = decodePng(fs.readFileSync(path.join(options.site, icon.src)));
    assert(`${png.width}x${png.height}` === icon.sizes, `${icon.src} is ${png.width} x ${png.height}, not ${icon.sizes}`);
  }
  assert(manifest.icons.some((i) => i.sizes === '512x512') && manifest.icons.some((i) => i.sizes === '192x192'),
         'the manifest lacks a 192 or 512 icon');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

await runTests(options, tests);
native.close();
