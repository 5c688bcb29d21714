// Browser tests of seeking in the page, by real input: drags on the
// timeline (mouse and touch, short and long), a storm of seek keys, repeated
// seeks adding up, quick seeks by keys, digits and clicks overtaking each
// other or going to the frame shown (each counted as arrived, the Seeking
// sign gone), seeking at the end screen, and a fatal error in the module
// told on the page. Every case ends on a frame the native program
// draws the same, pixel for pixel.
//
//   node web/test/seek_test.mjs --site build-web-site --native build-webnative/vgademo [--data data]
//        [--only WORD]
import { assert, differingPixels, NativeFrames, parseArgs, runTests, savedFrame, watch } from './harness.mjs';

const options = parseArgs(process.argv.slice(2));
const native = new NativeFrames(options.native, options.data);
const LAST = native.total - 1;
const SECOND = 70;   // frames in a second's seek (70.086 Hz)

async function openPaused(browser, url, frame, contextOptions) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const problems = watch(page, url);
  await page.goto(url);
  await page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n, frame, { timeout: 60000 });
  return { context, page, problems };
}

// The page shows `frame`, held, and its screenshot is the native frame.
async function expectFrame(page, frame, what) {
  await page.waitForFunction((n) => window.demo.shownFrame === n && !window.demo.seeking, frame,
                             { timeout: 30000 })
    .catch(async () => {
      const state = await page.evaluate(() => JSON.stringify({
        state: window.demo.state, shown: window.demo.shownFrame, errors: window.demo.errors }));
      throw new Error(`${what}: frame ${frame} never shown: ${state}`);
    });
  const saved = await savedFrame(page);
  assert(saved.name === `frame-${String(frame).padStart(5, '0')}.png`, `${what}: the screenshot is ${saved.name}`);
  const differ = differingPixels(saved.picture, native.picture(frame));
  assert(differ === 0, `${what}: ${differ} pixels of frame ${frame} differ from the native frame`);
}

// Waits until the paused clock holds a frame and the page shows it.
async function heldFrame(page) {
  const handle = await page.waitForFunction(() => {
    const d = window.demo;
    return d.paused && d.heldFrame !== null && d.heldFrame === d.frame && d.shownFrame === d.frame && d.frame;
  }, null, { timeout: 30000 });
  return handle.jsonValue();
}

// Drags the timeline from near its left end to `fraction` of its width.
async function dragMouse(page, fraction, moves) {
  await page.mouse.move(640, 900);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  const box = await page.locator('#scrubber').boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 4, y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * fraction, y, { steps: moves });
  await page.mouse.up();
}

async function dragTouch(page, fraction, moves) {
  // The bar shows while paused; a tap would play.
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  const box = await page.locator('#scrubber').boundingBox();
  const cdp = await page.context().newCDPSession(page);
  const y = box.y + box.height / 2;
  const from = box.x + 4, to = box.x + box.width * fraction;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: from, y }] });
  for (let i = 1; i <= moves; i++) {
    await cdp.send('Input.dispatchTouchEvent',
                   { type: 'touchMove', touchPoints: [{ x: from + (to - from) * i / moves, y }] });
    await page.waitForTimeout(16);   // a finger's pace: one move a refresh
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

const DESKTOP = { viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 };
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const tests = [];
const test = (name, body) => tests.push({ name, body });

test('drags on the timeline of any length end on the frame dragged to', async ({ browser, base }) => {
  const cases = [
    { what: 'mouse, 5 moves', device: DESKTOP, drag: (page) => dragMouse(page, 0.7, 5), fraction: 0.7 },
    { what: 'mouse, 40 moves', device: DESKTOP, drag: (page) => dragMouse(page, 0.91, 40), fraction: 0.91 },
    { what: 'mouse, 120 moves', device: DESKTOP, drag: (page) => dragMouse(page, 0.4, 120), fraction: 0.4 },
    { what: 'touch on a phone, 30 moves', device: PHONE, drag: (page) => dragTouch(page, 0.91, 30), fraction: 0.91 },
  ];
  const report = [];
  for (const c of cases) {
    const { context, page, problems } = await openPaused(browser, `${base}/?autoplay&pause-at=100`, 100, c.device);
    await c.drag(page);
    const value = Number(await page.inputValue('#scrubber'));
    assert(Math.abs(value / LAST - c.fraction) < 0.03, `${c.what}: the timeline reads ${value} after the drag`);
    await expectFrame(page, value, c.what);
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
    report.push(`${c.what}: frame ${value}`);
  }
  console.log(`   ${report.join('; ')}`);
});

test('a storm of 60 seek keys adds up and ends on its frame', async ({ browser, base }) => {
  const { context, page, problems } = await openPaused(browser, `${base}/?autoplay&pause-at=100`, 100, DESKTOP);
  // Key, frames it moves, times pressed: 60 presses in all, no waiting.
  const storm = [['ArrowRight', 5 * SECOND, 12], ['Shift+ArrowLeft', -SECOND, 20], ['Shift+ArrowRight', SECOND, 8],
                 ['ArrowLeft', -5 * SECOND, 6], ['Shift+ArrowRight', SECOND, 14]];
  let expected = 100;  // where the keys lead, clamped at each step
  for (const [key, frames, times] of storm) {
    for (let i = 0; i < times; i++) {
      expected = Math.max(0, Math.min(LAST, expected + frames));
      await page.keyboard.press(key);
    }
  }
  await expectFrame(page, expected, 'after the storm');
  assert(await page.evaluate(() => window.demo.paused), 'the storm ended the pause');
  // The next scene, never passed yet: the swarm is played again from its
  // start, unseen. A seek past 150 ms shows the busy sign, a quicker one not.
  const signs = await page.evaluate(() => window.demo.busySigns);
  await page.keyboard.press('PageUp');
  await expectFrame(page, native.scenes[1].first, 'PageUp to the next scene');
  const { took, shown } = await page.evaluate(() => ({ took: window.demo.seekTimes.at(-1), shown: window.demo.busySigns }));
  assert(await page.locator('#busy').isHidden(), 'the busy sign stays after the seek');
  if (took > 200) assert(shown > signs, `a seek of ${took.toFixed(0)} ms showed no busy sign`);
  if (took < 120) assert(shown === signs, `a seek of ${took.toFixed(0)} ms showed the busy sign`);
  console.log(`   the seek to the next scene took ${took.toFixed(0)} ms, busy sign ${shown > signs ? 'shown' : 'not shown'}`);
  await page.keyboard.press('PageDown');
  await expectFrame(page, native.scenes[0].first, 'PageDown to the scene before');
  const stormEnd = expected;
  expected = native.scenes[0].first;
  // Right five times while playing: 25 s on, plus what played meanwhile.
  const began = await page.evaluate(() => performance.now());
  await page.keyboard.press(' ');
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
  await page.keyboard.press('p');
  const held = await heldFrame(page);
  const played = await page.evaluate((t) => (performance.now() - t) * 70.086 / 1000, began);
  assert(held >= expected + 25 * SECOND && held <= expected + 25 * SECOND + played + 2,
         `five Rights from frame ${expected} while playing led to frame ${held} (${played.toFixed(0)} frames played)`);
  await expectFrame(page, held, 'five Rights while playing');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
  console.log(`   frame ${stormEnd} after the storm, ${held} after five Rights while playing from ${expected}`);
});

// Waits until the page has the module's report on every key sent, no seek
// is on its way and `frame` is shown, with the busy sign gone; then the
// screenshot is the native frame.
async function settlesOn(page, frame, what) {
  await page.waitForFunction((n) => !window.demo.waiting && !window.demo.seeking && window.demo.shownFrame === n,
                             frame, { timeout: 30000 })
    .catch(async () => {
      const state = await page.evaluate(() => JSON.stringify({
        waiting: window.demo.waiting, seeking: window.demo.seeking, shown: window.demo.shownFrame,
        position: window.demo.position, busy: !document.getElementById('busy').hidden }));
      throw new Error(`${what}: the page never settled on frame ${frame}: ${state}`);
    });
  assert(await page.locator('#busy').isHidden(), `${what}: the Seeking sign stays up on frame ${frame}`);
  await expectFrame(page, frame, what);
}

// Clicks the timeline at `fraction` of its width; the frame it asks for.
async function clickBar(page, fraction) {
  const box = await page.locator('#scrubber').boundingBox();
  await page.mouse.click(box.x + box.width * fraction, box.y + box.height / 2);
  return Number(await page.inputValue('#scrubber'));
}

test('quick seeks as a person makes them all arrive, the Seeking sign goes', async ({ browser, base }) => {
  const { context, page, problems } = await openPaused(browser, `${base}/?autoplay&pause-at=100`, 100, DESKTOP);
  const cloud = native.scenes[1].first;
  const seeks = () => page.evaluate(() => window.demo.seekTimes.length);
  // One seek at a time, as the benchmark makes them: each is counted once
  // when its frame comes, also a seek to the frame on the screen.
  const single = [['ArrowRight', 100 + 5 * SECOND], ['ArrowLeft', 100], ['Home', 0], ['Home', 0],
                  ['ArrowLeft', 0], ['End', LAST], ['End', LAST], ['Home', 0]];
  for (const [key, frame] of single) {
    const before = await seeks();
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.demo.seekTimes.length > n, before, { timeout: 30000 })
      .catch(() => { throw new Error(`${key} to frame ${frame}: the seek never counted as arrived`); });
    await settlesOn(page, frame, `${key} alone`);
    assert(await seeks() === before + 1, `${key} to frame ${frame} counted ${(await seeks()) - before} seeks`);
  }
  // Bursts without a wait: each seek overtaken by the next before its
  // frame came, some to the frame on the screen.
  const bursts = [
    { what: 'Right Right Left Shift+Right x3', keys: ['ArrowRight', 'ArrowRight', 'ArrowLeft', 'Shift+ArrowRight',
                                                      'Shift+ArrowRight', 'Shift+ArrowRight'],
      frame: 5 * SECOND + 3 * SECOND },
    { what: 'Home then Left at frame 0 (the frame shown, twice)', keys: ['Home', 'ArrowLeft', 'ArrowLeft'], frame: 0 },
    // The next scene, never passed yet, replays the swarm; Left overtakes it.
    { what: 'PgUp overtaken by Left', keys: ['PageUp', 'ArrowLeft'], frame: cloud - 5 * SECOND },
    { what: 'a step back and on', keys: [',', ',', '.'], frame: cloud - 5 * SECOND - 1 },
    // Undone while on its way: back to the frame on the screen.
    { what: 'Right then Shift+Backspace', keys: ['ArrowRight', 'Shift+Backspace'], frame: cloud - 5 * SECOND - 1 },
  ];
  for (const { what, keys, frame } of bursts) {
    for (const key of keys) await page.keyboard.press(key);
    await settlesOn(page, frame, what);
  }
  // Digits then Enter, overtaken by more digits.
  await page.keyboard.type('3000');
  await page.keyboard.press('Enter');
  await page.keyboard.type('250');
  await page.keyboard.press('Enter');
  await settlesOn(page, 250, '3000 Enter then 250 Enter');
  await page.keyboard.type('250');
  await page.keyboard.press('Enter');
  await settlesOn(page, 250, '250 Enter on frame 250');
  // Clicks on the bar: two quick ones, then one where the thumb is.
  await page.mouse.move(640, 900);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  await clickBar(page, 0.3);
  const clicked = await clickBar(page, 0.62);
  await settlesOn(page, clicked, 'two quick clicks on the bar');
  assert(await clickBar(page, 0.62) === clicked, 'a click on the thumb moved it');
  await settlesOn(page, clicked, 'a click where the thumb is');
  // A seek the second module (held in the swarm's middle) takes over, and
  // keys given while it plays there.
  await page.waitForFunction(() => window.demo.standby().settled, null, { timeout: 60000 });
  const takeovers = await page.evaluate(() => window.demo.takeovers);
  await page.keyboard.press('Home');
  await settlesOn(page, 0, 'Home before the takeover');
  await page.keyboard.type('3500');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => window.demo.takeovers > n, takeovers, { timeout: 30000 });
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Shift+ArrowLeft');
  await settlesOn(page, 3500 + 5 * SECOND - SECOND, '3500 Enter, taken over, then Right and Shift+Left');
  // (Right and Shift+Left may be taken over in their turn, by the module
  // that played before, once it waits in the middle again.)
  const took = await page.evaluate(() => window.demo.takeovers) - takeovers;
  console.log(`   3500 Enter and the keys after it: ${took} takeovers`);
  assert(await page.evaluate(() => window.demo.paused), 'the seeks ended the pause');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('a seek far into the swarm is taken over by the module held in its middle, and plays on exactly', async ({ browser, base }) => {
  const { context, page, problems } = await openPaused(browser, `${base}/?autoplay&start-at=4300&pause-at=4300`, 4300, DESKTOP);
  const swarm = native.scenes[0];
  const middle = swarm.first + Math.floor(swarm.frames / 2);
  const standbyAt = (n) => page.waitForFunction((f) => window.demo.standby().settled && window.demo.standby().frame === f,
                                                n, { timeout: 60000 });
  await standbyAt(middle);
  // +5 s plays on; -5 s is a kept frame.
  await page.keyboard.press('ArrowRight');
  await expectFrame(page, 4300 + 5 * SECOND, '+5 s');
  await page.keyboard.press('ArrowLeft');
  await expectFrame(page, 4300, '-5 s, a kept frame');
  assert(await page.evaluate(() => window.demo.takeovers) === 0, 'a near seek went to the module held in the middle');
  // From the start, frame 3500 (typed, then Enter) is 3500 frames played on
  // by the playing module (its own count: the seek's cost it reports; not
  // a frame it keeps), 1300 by the held one: the held module is nearer.
  await page.keyboard.press('Home');
  await expectFrame(page, 0, 'Home');
  await page.keyboard.type('3500');
  await page.keyboard.press('Enter');
  await expectFrame(page, 3500, 'frame 3500, taken over');
  assert(await page.evaluate(() => window.demo.takeovers) === 1, 'the module held in the middle did not take over');
  // It plays on as the native program does, and steps back from there.
  await page.keyboard.press(' ');
  await page.waitForFunction((n) => window.demo.frame > n + 20, 3500);
  await page.keyboard.press('p');
  const held = await heldFrame(page);
  await expectFrame(page, held, 'played on after the takeover');
  await page.keyboard.press(',');
  await expectFrame(page, held - 1, 'a step back after the takeover');
  // The module that played before waits in the middle now, and takes the
  // next such seek.
  await standbyAt(middle);
  await page.keyboard.press('Home');
  await expectFrame(page, 0, 'Home');
  await page.keyboard.press('ArrowUp');
  await expectFrame(page, Math.floor(60 * 125875 / 1796), '+60 s from the start');
  assert(await page.evaluate(() => window.demo.takeovers) === 2, '+60 s from the start was not taken over');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('the start screen learns every scene start: the scene jumps after the click replay nothing', async ({ browser, base }) => {
  // first: the first frame shown (?t=20: the frame at 20 s, by the page's timeline).
  const cases = [
    { what: 'clicked after the preroll', query: '?pause-at=770', waitPreroll: true, first: () => 0, paused: 770 },
    { what: 'clicked at once', query: '?pause-at=770', waitPreroll: false, first: () => 0, paused: 770 },
    { what: '?t=20 clicked after the preroll', query: '?t=20&pause-at=1500', waitPreroll: true,
      first: (t) => Math.round(20 * t.rateNum / t.rateDen), paused: 1500 },
  ];
  const unseen = (page) => page.evaluate(() => window.demo.clockStats()?.unseenFrames);
  const report = [];
  for (const c of cases) {
    const context = await browser.newContext(DESKTOP);
    const page = await context.newPage();
    const problems = watch(page, c.what);
    await page.goto(`${base}/${c.query}`);
    await page.waitForFunction((preroll) => window.demo.state === 'ready' && (!preroll || window.demo.prerolled),
                               c.waitPreroll, { timeout: 60000 });
    assert(await page.evaluate(() => window.demo.framesReceived) === 0, `${c.what}: a frame came before the click`);
    await page.click('#start');
    await expectFrame(page, c.paused, `${c.what}: the first pause`);
    const [first, timeline] = await page.evaluate(() => [window.demo.firstFrame, window.demo.timeline()]);
    assert(first === c.first(timeline), `${c.what}: the first frame shown is ${first}, not ${c.first(timeline)}`);
    for (const scene of [native.scenes[1], native.scenes[2]]) {
      const before = await unseen(page);
      await page.keyboard.press('PageUp');
      await expectFrame(page, scene.first, `${c.what}: PageUp to frame ${scene.first}`);
      const replayed = (await unseen(page)) - before;
      if (c.waitPreroll) assert(replayed === 0, `${c.what}: PageUp to frame ${scene.first} replayed ${replayed} frames`);
    }
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
    report.push(c.what);
  }
  console.log(`   ${report.join('; ')}`);
});

test('seeking works at the end screen', async ({ browser, base }) => {
  const context = await browser.newContext(DESKTOP);
  const page = await context.newPage();
  const problems = watch(page, 'end');
  await page.goto(`${base}/?autoplay&start-at=${LAST - 20}`);
  await page.waitForFunction(() => window.demo.state === 'finished', null, { timeout: 60000 });
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction((n) => window.demo.state === 'running' && window.demo.frame >= n, LAST - 5 * SECOND);
  assert(await page.locator('#end-screen').isHidden(), 'the end screen stays after a seek');
  await page.keyboard.press('p');
  await expectFrame(page, await heldFrame(page), 'paused after a seek back from the end');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('a fatal error in the module is told on the page with a reload button', async ({ browser, base }) => {
  const context = await browser.newContext(DESKTOP);
  const page = await context.newPage();
  await page.goto(`${base}/?autoplay&pause-at=50`);
  await page.waitForFunction(() => window.demo.paused && window.demo.shownFrame === 50, null, { timeout: 60000 });
  // The module calls the page for each frame: that call throws, inside the
  // module's own stack.
  await page.evaluate(() => window.demo.failInsideModule('the test broke the frame hand-over'));
  await page.keyboard.press('.');
  await page.waitForSelector('#fatal', { state: 'visible' });
  const text = await page.innerText('#fatal');
  assert(/stopped/i.test(text) && text.includes('the test broke the frame hand-over'), `the page says '${text}'`);
  assert(await page.evaluate(() => window.demo.state) === 'failed', 'the page still says it runs');
  assert(await page.locator('#pause').isDisabled(), 'the controls still act');
  await Promise.all([page.waitForEvent('load'), page.click('#reload')]);
  await page.waitForFunction(() => window.demo?.state === 'running' || window.demo?.state === 'ready');
  await context.close();
});

await runTests(options, tests);
native.close();
