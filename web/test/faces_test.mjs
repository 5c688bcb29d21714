// The page's half of the two faces' key test: the key sequences of
// tests/face_keys.json played by real key presses in Debian's chromium, the
// state read back after each through window.vgademo.command (the page's
// JSON commands, as the window's IPC has them) and compared with the
// table's, which tests/faces_test.cpp holds the window to with the same
// keys. The page's deliberate differences are the table's too; the JSON
// API answers as the IPC does, errors included.
//
//   node web/test/faces_test.mjs --site build-web-site [--only WORD]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { assert, parseArgs, runTests, watch } from './harness.mjs';

const options = parseArgs(process.argv.slice(2));
const here = path.dirname(fileURLToPath(import.meta.url));
const table = JSON.parse(fs.readFileSync(path.join(here, '../../tests/face_keys.json'), 'utf8'));

// The bindings' key names as playwright presses them.
const PRESSED = { Right: 'ArrowRight', Left: 'ArrowLeft', Up: 'ArrowUp', Down: 'ArrowDown', PgUp: 'PageUp',
                  PgDn: 'PageDown', Esc: 'Escape', Space: ' ' };
const pressed = (key) => key.split('+').map((part) => PRESSED[part] ?? part).join('+');

// The page's state as a client reads it.
async function state(page) {
  return page.evaluate(async () => {
    const get = async (name) => (await window.vgademo.command(['get_property', name])).data;
    const rate = window.demo.timeline().rateNum / window.demo.timeline().rateDen;
    const frameOf = (seconds) => (typeof seconds === 'number' ? Math.round(seconds * rate) : null);
    return {
      frame: await get('estimated-frame-number'), pause: await get('pause'), speed: await get('speed'),
      a: frameOf(await get('ab-loop-a')), b: frameOf(await get('ab-loop-b')),
      loop: (await get('loop-file')) === 'inf', seeking: await get('seeking'),
      shown: window.demo.shownFrame,
    };
  });
}

// Whether a state is what a step expects (a frame only once it is shown).
function matches(got, want) {
  for (const [field, value] of Object.entries(want)) {
    if (field === 'frame_in') {
      if (got.frame < value[0] || got.frame > value[1]) return false;
    } else if (field === 'speed') {
      if (Math.abs(got.speed - value) > 1e-9) return false;
    } else if (got[field] !== value) {
      return false;
    }
  }
  if ('frame' in want && (got.seeking || got.shown !== want.frame)) return false;
  return true;
}

// Waits for the page to show what a step expects; the last state seen.
async function settle(page, want, what) {
  const deadline = Date.now() + 20000;
  let got;
  while (Date.now() < deadline) {
    got = await state(page);
    if (matches(got, want)) return got;
    await page.waitForFunction((n) => window.demo.framesReceived > n || window.demo.paused, got.shown,
                               { timeout: 1000 }).catch(() => {});
  }
  throw new Error(`${what}: the page shows ${JSON.stringify(got)}, the table wants ${JSON.stringify(want)}`);
}

async function reset(page) {
  for (const command of table.reset) {
    const answer = await page.evaluate((c) => window.vgademo.command(c), command);
    assert(answer.error === 'success', `${JSON.stringify(command)}: ${answer.error}`);
  }
  await settle(page, table.start, 'the reset');
}

async function opened(browser, base) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const problems = watch(page, 'faces');
  await page.goto(`${base}/?autoplay&start-at=${table.start.frame}&pause-at=${table.start.frame}`);
  await page.waitForFunction((f) => window.demo.paused && window.demo.shownFrame === f, table.start.frame,
                             { timeout: 60000 });
  await page.locator('#monitor').focus();
  return { context, page, problems };
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

for (const sequence of table.sequences) {
  test(`keys: ${sequence.name}`, async ({ browser, base }) => {
    const { context, page, problems } = await opened(browser, base);
    await reset(page);
    for (const [index, [key, want]] of sequence.steps.entries()) {
      await page.keyboard.press(pressed(key));
      await settle(page, want, `step ${index + 1} (${key})`);
    }
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
  });
}

test('the page\'s deliberate differences from the window', async ({ browser, base }) => {
  const { context, page, problems } = await opened(browser, base);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  for (const difference of table.differences.filter((d) => d.faces.includes('page'))) {
    await reset(page);
    await page.locator('#monitor').focus();
    await page.keyboard.press(pressed(difference.key));
    // A key whose command would run reaches the module before this answer.
    await settle(page, difference.expect, `${difference.key} (${difference.page})`);
    assert(await page.evaluate(() => window.demo.state) === 'running', `${difference.key} ended the run`);
  }
  // The page's own keys did their own things.
  assert(await page.evaluate(() => window.demo.copiedLink) !== undefined, 'y copied no link');
  assert(await page.evaluate(() => window.demo.copiedEmbedCode) !== undefined, 'E copied no embed code');
  assert(await page.locator('#make').isVisible(), 'm opened no Make it yours');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('window.vgademo.command answers as the JSON IPC does', async ({ browser, base }) => {
  const { context, page, problems } = await opened(browser, base);
  const ask = (command) => page.evaluate((c) => window.vgademo.command(c), command);
  const cases = [
    [['get_property', 'estimated-frame-number'], 'success', table.start.frame],
    [['get_property', 'estimated-frame-count'], 'success', 7106],
    [['get_property', 'chapter'], 'success', 0],
    [['get_property', 'no-such-property'], 'property not found', null],
    [['no-such-command'], 'invalid parameter', null],
    [[], 'invalid parameter', null],
    [['seek', 'soon'], 'invalid parameter', null],
    [['set_property', 'speed', 2], 'success', null],
    [['get_property', 'speed'], 'success', 2],
    [['quit'], 'unsupported', null],
  ];
  for (const [command, error, data] of cases) {
    const answer = await ask(command);
    assert(answer.error === error && (data === null || answer.data === data),
           `${JSON.stringify(command)} answered ${JSON.stringify(answer)}, not ${error} ${data ?? ''}`);
  }
  assert(await page.evaluate(() => window.demo.state) === 'running', 'a command ended the run');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

await runTests(options, tests);
