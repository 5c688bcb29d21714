// Browser tests of "make it yours" on the page, by real input in Debian's
// chromium: a picture and a model dropped onto the page (drag-and-drop
// events carrying the files) show the picture under the lenses exactly as
// the native program shows the data folder the page saves as a zip, and
// ?checksums in the same tab gives that folder's native lines; the saved
// model file is byte for byte what vgademo-make makes of the same
// model; typed words change the swarm (a link in the same tab keeps the
// data); a model dropped on the start screen, while the demo plays ahead
// unseen or once it has, starts it on the model; a bad model is told in one line naming it
// and the demo plays on with the data it had; a data file picked with the button is used as it is;
// files past their limits (1 GB data file and model, a 20000 x 20000 PNG) are refused by size
// before they are read, short data files play with the native run's warning, and the next file
// is taken as if the refused ones had not come.
//
//   node web/test/make_test.mjs --site build-web-site --native build-webnative/vgademo [--data data]
//        [--make build-webnative/tools/vgademo-make] [--only WORD]
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { assert, differingPixels, NativeFrames, parseArgs, runTests, savedFrame, watch } from './harness.mjs';

const options = parseArgs(process.argv.slice(2), { make: 'build-webnative/tools/vgademo-make' });
const builtIn = new NativeFrames(options.native, options.data);
const EXAMPLES = 'examples/make-it-yours';
const DESKTOP = { viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1, acceptDownloads: true };
const WORDS_FRAME = 1450;   // the swarm holds its first shape

async function open(browser, url) {
  const context = await browser.newContext(DESKTOP);
  const page = await context.newPage();
  const problems = watch(page, url);
  await page.goto(url);
  return { context, page, problems };
}

// Waits for the page's state; a timeout tells what the page was doing.
async function waitDemo(page, condition, arg, timeout = 60000) {
  try {
    await page.waitForFunction(condition, arg, { timeout });
  } catch (error) {
    const state = await page.evaluate(() => JSON.stringify({
      state: window.demo.state, frame: window.demo.frame, makeRuns: window.demo.makeRuns,
      made: window.demo.made(), makeErrors: window.demo.makeErrors, errors: window.demo.errors,
      message: document.getElementById('message').textContent }));
    throw new Error(`${error.message.split('\n')[0]} waiting for ${condition}: ${state}`);
  }
}

// Playing on a click, as a person starts it.
async function play(page) {
  await page.waitForFunction(() => window.demo.state === 'ready');
  await page.click('#start');
  await page.waitForFunction(() => window.demo.state === 'running' && window.demo.frame >= 0);
}

// Drags the files over the page and drops them, as a file manager does.
async function drop(page, files) {
  const payload = files.map(({ name, bytes }) => ({ name, data: Buffer.from(bytes).toString('base64') }));
  const transfer = await page.evaluateHandle((list) => {
    const data = new DataTransfer();
    for (const { name, data: text } of list)
      data.items.add(new File([Uint8Array.from(atob(text), (c) => c.charCodeAt(0))], name));
    return data;
  }, payload);
  for (const type of ['dragenter', 'dragover'])
    await page.dispatchEvent('#monitor', type, { dataTransfer: transfer });
  assert(await page.isVisible('#drop-zone'), 'the drop sign did not show while files were dragged over the page');
  await page.dispatchEvent('#monitor', 'drop', { dataTransfer: transfer });
  assert(!(await page.isVisible('#drop-zone')), 'the drop sign stayed after the drop');
}

// A PNG of width x height black pixels (1 bit each, so that a large one is
// a small file: 20000 x 20000 in 49 KB).
function blackPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 1;   // bit depth; colour type 0 (grey), deflate, no filter, no interlace
  const rows = zlib.deflateSync(Buffer.alloc((1 + Math.ceil(width / 8)) * height), { level: 9 });
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', rows), chunk('IEND', Buffer.alloc(0))]);
}

const example = (name) => ({ name, bytes: fs.readFileSync(path.join(EXAMPLES, name)) });

// Pauses the playing page (Space) and returns the frame it shows, by the
// page's own screenshot. The page counts itself paused at the key, but the
// worker may have posted a frame or two before the pause reached it, and
// those still arrive: the frame to wait for is the one the worker's clock
// says it holds, and the screenshot's name, made with its pixels, says
// which frame they are.
async function pausedFrame(page) {
  await page.focus('#monitor');
  await page.keyboard.press('Space');
  const handle = await page.waitForFunction(() => {
    const d = window.demo;
    return d.paused && d.heldFrame !== null && d.heldFrame === d.frame && d.shownFrame === d.frame && d.frame;
  }, null, { timeout: 30000 });
  const held = await handle.jsonValue();
  const saved = await savedFrame(page);
  const frame = Number(/^frame-(\d+)\.png$/.exec(saved.name)?.[1]);
  assert(frame === held, `the screenshot ${saved.name} is not of frame ${held}, which the paused clock holds`);
  return { frame, picture: saved.picture };
}

// The page's "Save data (.zip)", unpacked (by Python's zipfile, which checks
// every CRC) into a new folder.
async function savedData(page) {
  if (!(await page.isVisible('#make'))) await page.keyboard.press('m');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#make-save')]);
  assert(download.suggestedFilename() === 'vgademo-data.zip', `the zip is named ${download.suggestedFilename()}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'web-made-'));
  execFileSync('python3', ['-m', 'zipfile', '-e', await download.path(), dir]);
  const names = fs.readdirSync(dir).sort().join(' ');
  assert(names === 'kelvine.dat plavik.dat qurak.bmp', `the zip holds ${names}`);
  return dir;
}

const tests = [
  { name: 'a dropped picture and model play under the lenses and in the cloud as the native run of the saved data',
    async body({ browser, base }) {
      const { context, page, problems } = await open(browser, `${base}/`);
      await play(page);
      await drop(page, [example('picture.jpg'), example('torus.obj')]);
      const lens = await page.evaluate(() => window.demo.timeline().scenes.find((s) => s.name === 'lens').first);
      await waitDemo(page, (first) => window.demo.makeRuns === 1 && window.demo.state === 'running' &&
                                   window.demo.frame >= first + 100, lens);
      assert((await page.evaluate(() => window.demo.made().sort().join(' '))) === 'kelvine.dat qurak.bmp',
             'the page did not make both files');
      const times = await page.evaluate(() => window.demo.makeTimes);
      console.log(`   made ${times.map(({ name, ms }) => `${name} in ${Math.round(ms)} ms`).join(', ')}`);
      const shown = await pausedFrame(page);
      const dir = await savedData(page);
      const made = new NativeFrames(options.native, dir);
      try {
        const differing = differingPixels(shown.picture, made.picture(shown.frame));
        assert(differing === 0, `lens frame ${shown.frame}: ${differing} pixels differ from the native run of the saved data`);
        const changed = differingPixels(shown.picture, builtIn.picture(shown.frame));
        assert(changed > 20000, `lens frame ${shown.frame} differs from the built-in picture in only ${changed} pixels`);
        // The cloud: the same code as the native tool makes the same file.
        const out = fs.mkdtempSync(path.join(os.tmpdir(), 'web-make-native-'));
        execFileSync(options.make, ['--model', path.join(EXAMPLES, 'torus.obj'), path.join(out, 'made')]);
        assert(Buffer.compare(fs.readFileSync(path.join(out, 'made', 'kelvine.dat')),
                              fs.readFileSync(path.join(dir, 'kelvine.dat'))) === 0,
               'the page made another cloud file than vgademo-make --model');
        assert(Buffer.compare(fs.readFileSync(path.join(options.data, 'plavik.dat')),
                              fs.readFileSync(path.join(dir, 'plavik.dat'))) === 0,
               'the zip\'s swarm file is not the built-in one');
        // ?checksums in the same tab runs on the made data: the native lines
        // of the saved folder, line for line.
        const sums = path.join(out, 'sums.txt');
        execFileSync(options.native, ['--data', dir, '--checksums', sums], { stdio: 'ignore' });
        const want = fs.readFileSync(sums, 'utf8').trim().split('\n');
        await page.goto(`${base}/?checksums`);
        await waitDemo(page, () => ['finished', 'failed'].includes(window.demo.state), null, 120000);
        const lines = await page.evaluate(() => window.demo.checksums);
        const first = want.findIndex((line, i) => line !== lines[i]);
        assert(lines.length === want.length && first < 0,
               `?checksums on the made data: ${lines.length} lines, first difference at line ${first}`);
        fs.rmSync(out, { recursive: true });
      } finally {
        made.close();
        fs.rmSync(dir, { recursive: true });
      }
      assert(problems.length === 0, problems.join('\n'));
      await context.close();
    } },

  { name: 'typed words change the swarm as the native run of the saved data, and a link in the tab keeps them',
    async body({ browser, base }) {
      const { context, page, problems } = await open(browser, `${base}/`);
      await play(page);
      await page.keyboard.press('m');
      await page.waitForFunction(() => document.activeElement?.id === 'make-files');
      await page.click('#make-words-1');
      await page.keyboard.type('Hi you!');
      await page.click('#make-words-3');
      // Typed keys stay in the field: 'p' and Space do not pause the demo.
      await page.keyboard.type('pop 2');
      await page.keyboard.press('Enter');
      await waitDemo(page, () => window.demo.makeRuns === 1 && window.demo.state === 'running' &&
                                   window.demo.frame >= 0, null);
      assert(!(await page.evaluate(() => window.demo.paused)), 'typing into the words paused the demo');
      const [{ ms }] = await page.evaluate(() => window.demo.makeTimes);
      console.log(`   made plavik.dat in ${Math.round(ms)} ms`);
      const dir = await savedData(page);
      await page.goto(`${base}/?start-at=${WORDS_FRAME}&pause-at=${WORDS_FRAME}`);
      await play(page);
      await waitDemo(page, (n) => window.demo.paused && window.demo.shownFrame === n, WORDS_FRAME);
      const { picture } = await savedFrame(page);
      const made = new NativeFrames(options.native, dir);
      try {
        const differing = differingPixels(picture, made.picture(WORDS_FRAME));
        assert(differing === 0, `swarm frame ${WORDS_FRAME}: ${differing} pixels differ from the native run of the saved data`);
        assert(differingPixels(picture, builtIn.picture(WORDS_FRAME)) > 100, 'the words did not change the swarm');
      } finally {
        made.close();
        fs.rmSync(dir, { recursive: true });
      }
      // Back to the built-in data: the built-in frame again.
      await page.keyboard.press('m');
      await page.click('#make-builtin');
      await waitDemo(page, () => window.demo.makeRuns === 1 && window.demo.state === 'running' &&
                                   window.demo.made().length === 0, null);
      assert(problems.length === 0, problems.join('\n'));
      await context.close();
    } },

  { name: 'a model dropped on the start screen, while the demo plays ahead or after, starts it on the model',
    async body({ browser, base }) {
      // The cloud takes the model's shape about 500 frames into its scene;
      // the frame compared is past that, so that the built-in data shows
      // another picture there.
      const INTO_CLOUD = 520;
      for (const c of [{ what: 'dropped as soon as it shows', waitPlayedAhead: false },
                       { what: 'dropped once it has played ahead', waitPlayedAhead: true }]) {
        const { context, page, problems } = await open(browser, `${base}/`);
        // Ready, the start screen up: the demo plays ahead unseen meanwhile.
        await waitDemo(page, (wait) => window.demo.state === 'ready' && (!wait || window.demo.prerolled),
                       c.waitPlayedAhead);
        await drop(page, [example('torus.obj')]);
        const cloud = await page.evaluate(() => window.demo.timeline().scenes.find((s) => s.name === 'cloud').first);
        await waitDemo(page, (into) => window.demo.makeRuns === 1 && window.demo.state === 'running' &&
                                     window.demo.frame >= into, cloud + INTO_CLOUD);
        const first = await page.evaluate(() => window.demo.firstFrame);
        assert(first === cloud, `${c.what}: the first frame shown is ${first}, not the cloud's first ${cloud}`);
        const shown = await pausedFrame(page);
        const dir = await savedData(page);
        const made = new NativeFrames(options.native, dir);
        try {
          const differing = differingPixels(shown.picture, made.picture(shown.frame));
          assert(differing === 0,
                 `${c.what}: cloud frame ${shown.frame}: ${differing} pixels differ from the native run of the saved data`);
          assert(differingPixels(shown.picture, builtIn.picture(shown.frame)) > 100,
                 `${c.what}: cloud frame ${shown.frame} shows the built-in model`);
        } finally {
          made.close();
          fs.rmSync(dir, { recursive: true });
        }
        await context.close();
        assert(problems.length === 0, problems.join('\n'));
      }
    } },
  { name: 'a bad model is told in one line naming it and the demo plays on with its data',
    async body({ browser, base }) {
      const { context, page, problems } = await open(browser, `${base}/`);
      await play(page);
      await drop(page, [{ name: 'flat.obj', bytes: Buffer.from('v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n') },
                        { name: 'notes.txt', bytes: Buffer.from('hello') }]);
      await page.waitForFunction(() => window.demo.makeErrors.length === 2);
      const [model, other] = await page.evaluate(() => window.demo.makeErrors);
      assert(/^flat\.obj: \S/.test(model) && !model.includes('\n'), `the bad model was told as: ${model}`);
      assert(/^notes\.txt: \S/.test(other) && !other.includes('\n'), `the other file was told as: ${other}`);
      const message = await page.textContent('#message');
      assert(message === other, `the page's message line says: ${message}`);
      const before = await page.evaluate(() => window.demo.frame);
      await page.waitForFunction((n) => window.demo.frame > n + 20, before);
      assert(await page.evaluate(() => window.demo.makeRuns === 0 && window.demo.made().length === 0),
             'the demo was started again on a bad model');
      // A data file picked with the panel's button is used as it is, and the
      // demo starts again at the scene it changes.
      // (The browser reads a picked file when the page asks for its bytes:
      // it stays until the demo has started again on it.)
      const out = fs.mkdtempSync(path.join(os.tmpdir(), 'web-make-native-'));
      try {
        execFileSync(options.make, ['--model', path.join(EXAMPLES, 'torus.obj'), path.join(out, 'made')]);
        await page.keyboard.press('m');
        await page.setInputFiles('#make-files', path.join(out, 'made', 'kelvine.dat'));
        const cloud = await page.evaluate(() => window.demo.timeline().scenes.find((s) => s.name === 'cloud').first);
        await waitDemo(page, (first) => window.demo.makeRuns === 1 && window.demo.state === 'running' &&
                                     window.demo.frame >= first, cloud);
      } finally {
        fs.rmSync(out, { recursive: true });
      }
      assert(await page.evaluate(() => window.demo.made().join() === 'kelvine.dat'), 'the picked file was not used');
      assert(problems.length === 0, problems.join('\n'));
      await context.close();
    } },
  { name: 'files past their limits are refused before they are read, short data files are warned as the native run warns',
    async body({ browser, base }) {
      const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-make-limits-'));
      const file = (name, bytes) => {
        fs.mkdirSync(path.join(work, String(fs.readdirSync(work).length)));
        const at = path.join(work, String(fs.readdirSync(work).length - 1), name);
        fs.writeFileSync(at, bytes ?? '');
        if (bytes === undefined) fs.truncateSync(at, 2 ** 30);   // 1 GB, sparse
        return at;
      };
      try {
        const { context, page, problems } = await open(browser, `${base}/`);
        await play(page);
        // The main thread's long tasks, as the browser records them.
        await page.evaluate(() => {
          window.longestTask = 0;
          new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
          }).observe({ type: 'longtask' });
        });
        await page.keyboard.press('m');
        const refused = [
          [file('plavik.dat'), /^plavik\.dat: 1\.0 GB: a data file may be at most 16 MB$/],
          [file('big.obj'), /^big\.obj: 1\.0 GB: a model on this page may be at most 64 MB \(vgademo-make/],
          [file('huge.png', blackPng(20000, 20000)),
           /^huge\.png: the picture is too large \(20000 x 20000; at most 100 megapixels\)$/],
          [file('empty.stl', Buffer.alloc(0)), /^empty\.stl: the file is empty$/],
        ];
        for (const [at, told] of refused) {
          const before = await page.evaluate(() => window.demo.makeErrors.length);
          await page.setInputFiles('#make-files', at);
          await waitDemo(page, (n) => window.demo.makeErrors.length > n, before);
          const [line] = await page.evaluate((n) => window.demo.makeErrors.slice(n), before);
          assert(told.test(line), `${path.basename(at)} was told as: ${line}`);
          assert(await page.textContent('#make-status') === line, `the panel says: ${await page.textContent('#make-status')}`);
        }
        assert(await page.evaluate(() => window.demo.makeRuns === 0 && window.demo.made().length === 0 &&
                                         window.demo.state === 'running'), 'a refused file changed the data');
        // Short data files: the cloud's file under the swarm's name, an empty
        // cloud file, 1000 random bytes as the picture. They play, with the
        // native program's warnings for the same folder.
        const short = fs.mkdtempSync(path.join(work, 'short-'));
        fs.copyFileSync(path.join(options.data, 'kelvine.dat'), path.join(short, 'plavik.dat'));
        fs.writeFileSync(path.join(short, 'kelvine.dat'), '');
        fs.writeFileSync(path.join(short, 'qurak.bmp'), Buffer.from(Array.from({ length: 1000 }, (_, i) => (i * 97 + 13) & 255)));
        const native = nativeWarnings(options.native, short);
        const runs = await page.evaluate(() => window.demo.makeRuns);
        await page.setInputFiles('#make-files', ['plavik.dat', 'kelvine.dat', 'qurak.bmp'].map((n) => path.join(short, n)));
        await waitDemo(page, (n) => window.demo.makeRuns === n + 1 && window.demo.state === 'running' &&
                                   window.demo.frame >= 0, runs);
        const warned = await page.evaluate(() => window.demo.makeWarnings);
        const tail = (line) => line.slice(line.indexOf(' is ') + 1);
        assert(warned.length === 3 && native.length === 3 && warned.every((line, i) => tail(line) === tail(native[i])),
               `the page warned:\n${warned.join('\n')}\nthe native run:\n${native.join('\n')}`);
        assert(warned.every((line, i) => line.startsWith(`${['plavik.dat', 'kelvine.dat', 'qurak.bmp'][i]} is `)),
               `the warnings do not name the files: ${warned.join(' | ')}`);
        assert((await page.textContent('#make-status')).includes('short of the 2304 the swarm scene reads'),
               `the panel says: ${await page.textContent('#make-status')}`);
        // And the next file is taken as any: the built-in cloud file.
        await page.setInputFiles('#make-files', path.join(options.data, 'kelvine.dat'));
        await waitDemo(page, (n) => window.demo.makeRuns === n + 2 && window.demo.state === 'running' &&
                                   window.demo.made().length === 3 && window.demo.makeWarnings.length === 3, runs);
        const longest = await page.evaluate(() => window.longestTask);
        console.log(`   the main thread's longest task: ${Math.round(longest)} ms`);
        assert(longest < 1000, `a file held the page's main thread for ${Math.round(longest)} ms`);
        assert(problems.length === 0, problems.join('\n'));
        await context.close();
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    } },
];

// The native program's warnings for a data folder, without the program's name.
function nativeWarnings(program, dir) {
  const run = spawnSync(program, ['--data', dir, '--checksums', '/dev/null', '--end-at', '0'], { encoding: 'utf8' });
  return run.stderr.trim().split('\n').filter(Boolean).map((line) => line.replace(/^vgademo: /, ''));
}

try {
  await runTests(options, tests);
} finally {
  builtIn.close();
}
