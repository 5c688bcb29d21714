// Browser tests of the page's study view (I) by real input in Debian's
// chromium, against the native program: the pixel inspector under the
// mouse and under a touch reports the native frame's index and colour
// there; frame-state, palette and pixel/X/Y through window.vgademo.command
// are the native --state's; the palette grid's cells show the palette's
// colours with the changed entries outlined; video memory in false colour
// is the native frame's indices; the changes' counts are --diff's; the
// picture stays the native frame wherever the view does not cover it;
// stepping, and a seek the second module takes over, move the view with
// the frame.
//
//   node web/test/study_test.mjs --site build-web-site --native build-webnative/vgademo [--data data]
//        [--only WORD]
import { execFileSync } from 'node:child_process';

import { assert, differingPixels, NativeFrames, parseArgs, runTests, savedFrame, watch } from './harness.mjs';
import { decodePng } from './png.mjs';

const options = parseArgs(process.argv.slice(2));
const native = new NativeFrames(options.native, options.data);
const DESKTOP = { viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 };
const PHONE = { viewport: { width: 412, height: 915 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true };
// A frame of each scene: the swarm's first glide at its midpoint, the
// cloud gathering into its shape, the lenses over the picture.
const FRAMES = [1250, 4950, 6000];
const STUDY_PARTS = ['#study-panel', '#study-text', '#study-marks', '#study-over'];

// The native --state line of a frame, parsed.
function nativeState(frame) {
  const out = execFileSync(options.native, ['--data', options.data, '--state', String(frame)], { encoding: 'utf8' });
  return JSON.parse(out.split('\n').find((line) => line.startsWith('{')));
}

const widen = (c) => (c << 2) | (c >> 4);

// The page paused at `frame` (played on from a few frames before, so the
// frame before is kept), with the study view opened by its key.
async function openAt(browser, base, frame, device = DESKTOP) {
  const context = await browser.newContext(device);
  const page = await context.newPage();
  const problems = watch(page, `frame ${frame}`);
  await page.goto(`${base}/?autoplay&start-at=${frame - 5}&pause-at=${frame}`);
  await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, frame, { timeout: 60000 });
  return { context, page, problems };
}

async function pressStudy(page, mode) {
  await page.keyboard.press('Shift+KeyI');
  await page.waitForFunction((m) => window.demo.study.mode === m && window.demo.study.info?.mode === m, mode,
                             { timeout: 10000 });
}

// The inspector's lines as a person reads them: x, y, index, 6- and
// 8-bit colour, once they are of the point asked for.
async function inspectorAt(page, x, y) {
  const text = page.locator('#study-text');
  await page.waitForFunction(([px, py]) => document.getElementById('study-text').textContent
    .includes(`x ${px} y ${py} `), [x, y], { timeout: 10000 })
    .catch(async () => { throw new Error(`the inspector shows '${await text.textContent()}', not pixel ${x},${y}`); });
  const lines = await text.textContent();
  const at = lines.match(/x (\d+) y (\d+) {2}index (\d+)\nrgb6 (\d+),(\d+),(\d+) {2}rgb8 (\d+),(\d+),(\d+)\nshowed((?: \d+)*)/);
  assert(at, `the inspector's lines are unreadable: ${lines}`);
  const n = at.slice(1, 10).map(Number);
  return { x: n[0], y: n[1], index: n[2], rgb6: n.slice(3, 6), rgb8: n.slice(6, 9),
           showed: at[10].trim().split(' ').filter(Boolean).map(Number) };
}

// Checks what the inspector says of pixel (x, y) against the native frame.
function checkPixel(said, frame, x, y, state) {
  const picture = native.picture(frame);
  const index = picture.indices[y * 320 + x];
  const rgb8 = [...picture.rgba.subarray((y * 320 + x) * 4, (y * 320 + x) * 4 + 3)];
  assert(said.index === index, `frame ${frame} pixel ${x},${y}: the inspector says index ${said.index}, the native frame ${index}`);
  assert(said.rgb8.join() === rgb8.join(), `frame ${frame} pixel ${x},${y}: rgb8 ${said.rgb8} against the native ${rgb8}`);
  assert(said.rgb6.join() === state.palette[index].join(),
         `frame ${frame} pixel ${x},${y}: rgb6 ${said.rgb6} against --state's ${state.palette[index]}`);
  assert(said.rgb6.map(widen).join() === rgb8.join(), `frame ${frame} pixel ${x},${y}: rgb6 does not widen to rgb8`);
  assert(said.showed[0] === index, `frame ${frame} pixel ${x},${y}: its history starts with ${said.showed[0]}, not ${index}`);
}

// Points of the picture (in its pixels) under the pointer: the corner and,
// in each sixth of the picture above the bar (shown while the mouse moves,
// it covers the bottom rows), a pixel whose right and lower neighbours
// show other indices, so that a pixel off by one is seen.
const POINTS = [[0, 0], [160, 100], [319, 140]];
function edgePoints(frame, count = 6) {
  const { indices } = native.picture(frame);
  const points = [[0, 0]];
  for (let part = 0; part < count; part++) {
    const x0 = (part % 3) * 106, y0 = Math.floor(part / 3) * 70;
    search: for (let y = y0 + 5; y < y0 + 65; y++) {
      for (let x = x0 + 5; x < x0 + 100; x++) {
        const p = y * 320 + x;
        if (indices[p] !== indices[p + 1] && indices[p] !== indices[p + 320] && indices[p] !== indices[p - 1]) {
          points.push([x, y]);
          break search;
        }
      }
    }
  }
  return points;
}
const clientPoint = (box, [x, y]) => [box.x + (x + 0.5) * box.width / 320, box.y + (y + 0.5) * box.height / 200];

const tests = [];
const test = (name, body) => tests.push({ name, body });

test('the inspector under the mouse reports the native frame\'s index and colour', async ({ browser, base }) => {
  for (const frame of FRAMES) {
    const { context, page, problems } = await openAt(browser, base, frame);
    await pressStudy(page, 1);
    const state = nativeState(frame);
    const box = await page.locator('#picture').boundingBox();
    const points = edgePoints(frame);
    assert(points.length >= 5, `frame ${frame}: only ${points.length} points to look at`);
    for (const point of points) {
      await page.mouse.move(...clientPoint(box, point));
      checkPixel(await inspectorAt(page, ...point), frame, ...point, state);
    }
    // The state's line is the logic's.
    const first = (await page.locator('#study-text').textContent()).split('\n')[0];
    assert(first.startsWith(`${state.scene} frame ${state.scene_frame}  ${state.phase}`),
           `frame ${frame}: the state line is '${first}', --state has ${state.scene} ${state.scene_frame} ${state.phase}`);
    // Off the picture the inspector says so.
    await page.mouse.move(box.x + box.width / 2, box.y + box.height + 40);
    await page.waitForFunction(() => document.getElementById('study-text').textContent.includes('pointer off the picture'),
                               null, { timeout: 10000 });
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
  }
});

test('on a phone the inspector follows a touch', async ({ browser, base }) => {
  const frame = FRAMES[2];
  const { context, page, problems } = await openAt(browser, base, frame, PHONE);
  await pressStudy(page, 1);
  const state = nativeState(frame);
  const box = await page.locator('#picture').boundingBox();
  for (const point of edgePoints(frame, 3).slice(1)) {
    await page.touchscreen.tap(...clientPoint(box, point));
    checkPixel(await inspectorAt(page, ...point), frame, ...point, state);
  }
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('frame-state, palette and pixel/X/Y through the page\'s API are the native program\'s', async ({ browser, base }) => {
  for (const frame of FRAMES) {
    const { context, page, problems } = await openAt(browser, base, frame);
    const ask = (name) => page.evaluate((n) => window.vgademo.command(['get_property', n]), name);
    const state = nativeState(frame);
    const answer = await ask('frame-state');
    assert(answer.error === 'success', `frame ${frame}: frame-state answers ${answer.error}`);
    assert(JSON.stringify(sorted(answer.data)) === JSON.stringify(sorted(state)),
           `frame ${frame}: frame-state differs from --state: ${firstDifference(answer.data, state)}`);
    const palette = await ask('palette');
    assert(JSON.stringify(palette.data) === JSON.stringify(state.palette), `frame ${frame}: palette differs from --state's`);
    const picture = native.picture(frame);
    for (const [x, y] of [...POINTS, ...edgePoints(frame)]) {
      const pixel = (await ask(`pixel/${x}/${y}`)).data;
      const index = picture.indices[y * 320 + x];
      assert(pixel?.x === x && pixel.y === y && pixel.index === index && pixel.rgb.join() === state.palette[index].join(),
             `frame ${frame}: pixel/${x}/${y} is ${JSON.stringify(pixel)}, the native index ${index}`);
    }
    const outside = await ask('pixel/320/0');
    assert(outside.error === 'property unavailable', `pixel/320/0 answers ${outside.error}`);
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
  }
});

// Objects with their keys in order, to compare by their JSON.
function sorted(value) {
  if (Array.isArray(value)) return value.map(sorted);
  if (value && typeof value === 'object')
    return Object.fromEntries(Object.keys(value).sort().map((key) => [key, sorted(value[key])]));
  return value;
}

function firstDifference(a, b, where = '') {
  if (JSON.stringify(sorted(a)) === JSON.stringify(sorted(b))) return null;
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    for (const key of new Set([...Object.keys(a), ...Object.keys(b)])) {
      const found = firstDifference(a[key], b[key], `${where}.${key}`);
      if (found) return found;
    }
  }
  return `${where}: ${JSON.stringify(a)?.slice(0, 80)} against ${JSON.stringify(b)?.slice(0, 80)}`;
}

test('the palette grid\'s cells show the palette\'s colours, the changed entries outlined', async ({ browser, base }) => {
  // The cloud's first frame sets 30 entries of its own.
  for (const frame of [FRAMES[0], 4400]) {
    const { context, page, problems } = await openAt(browser, base, frame);
    await pressStudy(page, 1);
    const state = nativeState(frame);
    const grid = await page.locator('#study-grid').boundingBox();
    const shot = decodePng(await page.screenshot());
    const at = (x, y) => [...shot.rgba.subarray((Math.floor(y) * shot.width + Math.floor(x)) * 4, (Math.floor(y) * shot.width + Math.floor(x)) * 4 + 3)];
    const cell = grid.width / 16;
    for (let e = 0; e < 256; e++) {
      const cx = grid.x + (e % 16 + 0.5) * cell, cy = grid.y + (Math.floor(e / 16) + 0.5) * cell;
      const want = state.palette[e].map(widen);
      assert(at(cx, cy).join() === want.join(), `frame ${frame}: palette cell ${e} shows ${at(cx, cy)}, the palette ${want}`);
      const edge = at(grid.x + (e % 16) * cell, grid.y + Math.floor(e / 16) * cell + cell / 2).join();
      const changed = state.palette_changed.includes(e);
      assert((edge === '255,255,255') === (changed || want.join() === '255,255,255'),
             `frame ${frame}: cell ${e}'s edge is ${edge}, ${changed ? '' : 'not '}changed`);
    }
    console.log(`   frame ${frame}: 256 cells, ${state.palette_changed.length} outlined`);
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
  }
});

// The picture's pixel centres on a screenshot, and which of them lie under
// the study view's panel, text or marks.
async function pictureUnderView(page) {
  const layout = await page.evaluate(() => window.demo.layout);
  const shot = decodePng(await page.screenshot({ style: '#paused-sign, #osd, #controls, #flash, #message { visibility: hidden !important; }' }));
  const covered = await page.evaluate((parts) => {
    const picture = document.getElementById('picture').getBoundingClientRect();
    const boxes = parts.map((id) => document.querySelector(id)).filter((e) => e && !e.hidden)
      .filter((e) => e.id === 'study-panel' || e.id === 'study-text').map((e) => e.getBoundingClientRect());
    const marks = document.getElementById('study-marks');
    const alpha = marks.getContext('2d').getImageData(0, 0, marks.width, marks.height).data;
    const out = new Uint8Array(320 * 200);
    for (let y = 0; y < 200; y++) {
      for (let x = 0; x < 320; x++) {
        const px = picture.left + (x + 0.5) * picture.width / 320, py = picture.top + (y + 0.5) * picture.height / 200;
        const mx = Math.floor((x + 0.5) * marks.width / 320), my = Math.floor((y + 0.5) * marks.height / 200);
        // (A box's edges may lie inside a device pixel, which then shows it
        // in part: a pixel's width round each box counts as covered.)
        out[y * 320 + x] = boxes.some((b) => px >= b.left - 1 && px < b.right + 1 && py >= b.top - 1 && py < b.bottom + 1) ||
          alpha[(my * marks.width + mx) * 4 + 3] !== 0 ? 1 : 0;
      }
    }
    return [...out];
  }, STUDY_PARTS);
  const rgba = new Uint8Array(320 * 200 * 4);
  for (let y = 0; y < 200; y++) {
    for (let x = 0; x < 320; x++) {
      const sx = Math.floor(layout.left + (x + 0.5) * layout.width / 320);
      const sy = Math.floor(layout.top + (y + 0.5) * layout.height / 200);
      rgba.set(shot.rgba.subarray((sy * shot.width + sx) * 4, (sy * shot.width + sx) * 4 + 4), (y * 320 + x) * 4);
    }
  }
  return { picture: { width: 320, height: 200, rgba }, covered };
}

test('the picture stays the native frame where the view does not cover it, and in every saved frame', async ({ browser, base }) => {
  for (const frame of FRAMES) {
    const { context, page, problems } = await openAt(browser, base, frame);
    await pressStudy(page, 1);
    await page.mouse.move(10, 10);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const { picture, covered } = await pictureUnderView(page);
    const want = native.picture(frame);
    let differ = 0, open = 0;
    for (let p = 0; p < 64000; p++) {
      if (covered[p]) continue;
      open++;
      if ([0, 1, 2].some((c) => picture.rgba[p * 4 + c] !== want.rgba[p * 4 + c])) {
        if (differ < 5) console.log(`   differs at ${p % 320},${Math.floor(p / 320)}: ${[...picture.rgba.subarray(p * 4, p * 4 + 3)]} against ${[...want.rgba.subarray(p * 4, p * 4 + 3)]}`);
        differ++;
      }
    }
    assert(open > 20000 && differ === 0, `frame ${frame}: ${differ} of the ${open} uncovered pixels differ from the native frame`);
    // Video memory in false colour: the native frame's indices.
    await pressStudy(page, 2);
    const over = await page.evaluate(() => [...document.getElementById('study-over').getContext('2d')
      .getImageData(0, 0, 320, 200).data]);
    let wrong = 0;
    for (let p = 0; p < 64000; p++) {
      const i = want.indices[p];
      const colour = [((i >> 5) & 7) * 255 / 7 | 0, ((i >> 2) & 7) * 255 / 7 | 0, (i & 3) * 255 / 3 | 0];
      if (colour.some((c, k) => over[p * 4 + k] !== c)) wrong++;
    }
    assert(wrong === 0, `frame ${frame}: ${wrong} pixels of video memory in false colour are not the native indices'`);
    // The changes: the counts --diff gives.
    await pressStudy(page, 3);
    const diff = execFileSync(options.native, ['--data', options.data, '--diff', String(frame - 1), String(frame), '/dev/null'],
                              { encoding: 'utf8' }).match(/(\d+) pixels differ \(\d+ by index\), (\d+) palette/);
    const text = await page.locator('#study-text').textContent();
    assert(text.includes(`changes: ${diff[1]} pixels, ${diff[2]} entries`), `frame ${frame}: the view says '${text.split('\n')[5]}', --diff ${diff[1]} pixels, ${diff[2]} entries`);
    // No overlay reaches a saved frame.
    const saved = await savedFrame(page);
    assert(differingPixels(saved.picture, want) === 0, `frame ${frame}: the saved frame differs from the native one`);
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
  }
});

test('stepping and seeking back move the view with the frame', async ({ browser, base }) => {
  const frame = FRAMES[0];
  const { context, page, problems } = await openAt(browser, base, frame);
  await pressStudy(page, 1);
  const box = await page.locator('#picture').boundingBox();
  const [x, y] = edgePoints(frame)[1];
  await page.mouse.move(...clientPoint(box, [x, y]));
  await inspectorAt(page, x, y);
  for (const [key, to] of [['Period', frame + 1], ['Period', frame + 2], ['Comma', frame + 1]]) {
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.demo.shownFrame === n && window.demo.study.frame === n, to, { timeout: 10000 });
    const said = await inspectorAt(page, x, y);
    checkPixel(said, to, x, y, nativeState(to));
    assert(said.showed.length >= 1, 'the pixel\'s history is empty');
  }
  // Off, and nothing of the view is left over the picture.
  for (const mode of [2, 3, 0]) await pressStudy(page, mode).catch(() => {});
  const shown = await page.evaluate((parts) => parts.filter((id) => !document.querySelector(id).hidden), STUDY_PARTS);
  assert(shown.length === 0, `with the view off ${shown.join(', ')} still show`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('the view follows a seek that the module held in the swarm takes over', async ({ browser, base }) => {
  const { context, page, problems } = await openAt(browser, base, 4300);
  const swarm = native.scenes[0];
  const middle = swarm.first + Math.floor(swarm.frames / 2);
  await page.waitForFunction((f) => window.demo.standby().settled && window.demo.standby().frame === f, middle,
                             { timeout: 60000 });
  await pressStudy(page, 1);
  // From the start, frame 3500 is 3500 frames played on for the playing
  // module, 1300 for the held one: the held one takes the seek over.
  await page.keyboard.press('Home');
  await page.waitForFunction(() => window.demo.shownFrame === 0 && window.demo.study.frame === 0, null, { timeout: 30000 });
  await page.keyboard.type('3500');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.demo.shownFrame === 3500 && window.demo.study.frame === 3500, null,
                             { timeout: 30000 })
    .catch(async () => { throw new Error(`after the seek the view shows frame ${await page.evaluate(() => window.demo.study.frame)}`); });
  assert(await page.evaluate(() => window.demo.takeovers) === 1, 'the module held in the middle did not take over');
  const box = await page.locator('#picture').boundingBox();
  const [x, y] = edgePoints(3500).at(-1);
  await page.mouse.move(...clientPoint(box, [x, y]));
  checkPixel(await inspectorAt(page, x, y), 3500, x, y, nativeState(3500));
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

await runTests(options, tests);
native.close();
