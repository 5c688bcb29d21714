// Browser tests of the picture's look as a person switches it with the
// window's keys: n the whole-factor scale, A square pixels, c the CRT look,
// in the WebGL2 painter and the script's 2D one. Each picture is a
// screenshot of the canvas against the native frame scaled as the look
// says, pixel for pixel where the scale is whole; the CRT look changes the
// picture only: the page's saved frame stays the native one.
//
//   node web/test/look_test.mjs --site build-web-site --native build-webnative/vgademo [--data data]
//        [--only WORD]
import { assert, NativeFrames, parseArgs, runTests, savedFrame, watch } from './harness.mjs';
import { decodePng } from './png.mjs';

const options = parseArgs(process.argv.slice(2));
const native = new NativeFrames(options.native, options.data);
const FRAME = 1000;
const OVERLAYS_HIDDEN = '#paused-sign, #osd, #controls, #problems, #message, #flash { visibility: hidden !important; }';

const shot = async (page) => decodePng(await page.locator('#picture').screenshot({ style: OVERLAYS_HIDDEN }));

// The pixels of `picture` (a canvas screenshot) that are not the frame
// enlarged kx times across and ky times down.
function differFromWhole(picture, frame, kx, ky) {
  let count = 0;
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const s = (y * picture.width + x) * 4, f = (Math.floor(y / ky) * 320 + Math.floor(x / kx)) * 4;
      if (picture.rgba[s] !== frame.rgba[f] || picture.rgba[s + 1] !== frame.rgba[f + 1] ||
          picture.rgba[s + 2] !== frame.rgba[f + 2]) count++;
    }
  }
  return count;
}

const brightness = (picture, y0 = 0, y1 = picture.height) => {
  let sum = 0;
  for (let i = y0 * picture.width * 4; i < y1 * picture.width * 4; i += 4)
    sum += picture.rgba[i] + picture.rgba[i + 1] + picture.rgba[i + 2];
  return sum / ((y1 - y0) * picture.width * 3);
};

// Presses a look key and waits for the picture laid out anew (and drawn,
// in the same refresh); the module's property says the same.
const LOOK = { 'integer-scale': 'integer', 'square-pixels': 'square', crt: 'crt' };
async function pressLook(page, key, property, on) {
  await page.keyboard.press(key);
  await page.waitForFunction(([name, want]) => window.demo.layout?.look[name] === want, [LOOK[property], on],
                             { timeout: 10000 });
  const answer = await page.evaluate((name) => window.vgademo.command(['get_property', name]), property);
  assert(answer.data === on, `${key}: the module's ${property} is ${JSON.stringify(answer)}`);
  return page.evaluate(() => window.demo.layout);
}

// The largest whole factors the box takes, as the window lays them out.
function wholeFactors(box, square) {
  for (let kx = Math.floor(box.width / 320); kx >= 1; kx--) {
    const ky = square ? kx : Math.floor((12 * kx + 5) / 10);
    if (200 * ky <= box.height) return [kx, ky];
  }
  return null;
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

for (const painter of ['webgl2', 'canvas2d']) {
  test(`n, A and c switch the look in the ${painter} painter, and only the picture`, async ({ browser, base }) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    const problems = watch(page, painter);
    await page.goto(`${base}/?autoplay&pause-at=${FRAME}&${painter}`);
    await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, FRAME, { timeout: 60000 });
    await page.locator('#monitor').focus();
    const frame = native.picture(FRAME);
    const box = await page.evaluate(() => {
      const screen = document.getElementById('screen');
      return { width: screen.clientWidth, height: screen.clientHeight };
    });
    const report = [];

    // Whole factors, 4:3 and square, pixel for pixel.
    for (const [key, property, on, square] of [['n', 'integer-scale', true, false], ['A', 'square-pixels', true, true]]) {
      const layout = await pressLook(page, key, property, on);
      const [kx, ky] = wholeFactors(box, square);
      assert(layout.width === 320 * kx && layout.height === 200 * ky,
             `${key}: the picture is ${layout.width} x ${layout.height}, not ${320 * kx} x ${200 * ky}`);
      const picture = await shot(page);
      const differ = differFromWhole(picture, frame, kx, ky);
      assert(differ === 0, `${key}: ${differ} pixels differ from the frame at ${kx} x ${ky}`);
      report.push(`${key}: ${kx} x ${ky}`);
    }
    // Square pixels at the sharp scale: 16:10.
    let layout = await pressLook(page, 'n', 'integer-scale', false);
    assert(Math.abs(layout.width / layout.height - 1.6) < 0.01, `square pixels at ${layout.width} x ${layout.height}`);
    layout = await pressLook(page, 'A', 'square-pixels', false);
    assert(Math.abs(layout.width / layout.height - 4 / 3) < 0.01, `4:3 at ${layout.width} x ${layout.height}`);

    // The CRT look over whole factors: scanlines (a VGA row's middle
    // brighter than its edges), the brightness kept, the frame untouched.
    layout = await pressLook(page, 'n', 'integer-scale', true);
    const [kx, ky] = wholeFactors(box, false);
    const plain = await shot(page);
    layout = await pressLook(page, 'c', 'crt', true);
    assert(layout.crt, `the CRT look is not drawn at ${layout.width} x ${layout.height}`);
    const told = await page.innerText('#flash');
    assert(told === 'CRT look: on', `c at ${kx} x ${ky} says '${told}'`);
    const crt = await shot(page);
    const changed = differFromWhole(crt, frame, kx, ky);
    assert(changed > crt.width * crt.height / 4, `the CRT look changed only ${changed} pixels`);
    const [before, after] = [brightness(plain), brightness(crt)];
    assert(Math.abs(after - before) < 0.04 * before, `the CRT look made the picture ${before.toFixed(1)} -> ${after.toFixed(1)}`);
    // Mid tones (black and white stay): a VGA row's middle brighter than
    // its top edge.
    let brighter = 0, darker = 0;
    for (let y = 0; y < 200; y++) {
      for (let x = 0; x < 320; x++) {
        for (let c = 0; c < 3; c++) {
          const v = frame.rgba[(y * 320 + x) * 4 + c];
          if (v < 24 || v > 231) continue;
          const at = (row) => crt.rgba[(row * crt.width + x * kx) * 4 + c];
          const [middle, top] = [at(y * ky + Math.floor(ky / 2)), at(y * ky)];
          if (middle > top) brighter++;
          else if (middle < top) darker++;
        }
      }
    }
    assert(brighter > 100 && brighter > 10 * darker,
           `no scanlines: of the mid tones a row's middle is brighter than its top ${brighter} times, darker ${darker}`);
    const saved = await savedFrame(page);
    let savedDiffer = 0;
    for (let i = 0; i < 320 * 200 * 4; i += 4)
      if (saved.picture.rgba[i] !== frame.rgba[i] || saved.picture.rgba[i + 1] !== frame.rgba[i + 1] ||
          saved.picture.rgba[i + 2] !== frame.rgba[i + 2]) savedDiffer++;
    assert(savedDiffer === 0, `the saved frame under the CRT look differs from the native frame in ${savedDiffer} pixels`);
    await pressLook(page, 'c', 'crt', false);
    const back = differFromWhole(await shot(page), frame, kx, ky);
    assert(back === 0, `without the CRT look ${back} pixels still differ`);
    report.push(`c over ${kx} x ${ky}: brightness ${before.toFixed(1)} -> ${after.toFixed(1)}, a row's middle ` +
                `brighter than its top in ${brighter} mid tones, darker in ${darker}`);
    assert(await page.evaluate(() => window.demo.renderer) === (painter === 'webgl2' ? 'webgl2' : '2d'),
           `the painter is ${await page.evaluate(() => window.demo.renderer)}`);
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
    console.log(`   ${report.join('; ')}`);
  });
}

await runTests(options, tests);
native.close();
