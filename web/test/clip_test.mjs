// Browser tests of the page's clips, by real input in Debian's chromium: an
// A-B loop marked by keys and the clip key give a GIF download whose
// pictures are the native frames where they fall (640x480 by nearest
// pixels, as the recording's GIFs); the bar's clip button while the demo
// plays (play goes on), its cancel (no download follows); the API's
// clip-to-file with a name, and a format the page does not write; a WebM
// and an MP4 through WebCodecs (its frames' times and pictures); on a phone, the share
// sheet in place of the download.
//
//   node web/test/clip_test.mjs --site build-web-site --native build-webnative/vgademo [--data data]
//        [--only WORD] [--gl default|swiftshader]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

import { assert, NativeFrames, parseArgs, runTests, watch } from './harness.mjs';
import { decodeGif } from './gif.mjs';

const options = parseArgs(process.argv.slice(2), { gl: 'swiftshader' });
const native = new NativeFrames(options.native, options.data);
const DESKTOP = { viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 };
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// The VGA frame lasts 1796/125875 s; a GIF shows 50 pictures a second.
const FRAME_NUM = 1796, FRAME_DEN = 125875, GIF_RATE = 50;
const gifPictures = (frames) => Math.ceil(frames * FRAME_NUM * GIF_RATE / FRAME_DEN);
const shownFrame = (k) => Math.floor(k * FRAME_DEN / (GIF_RATE * FRAME_NUM));

async function open(browser, url, device = DESKTOP, init = null) {
  const context = await browser.newContext({ ...device, acceptDownloads: true });
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const problems = watch(page, url);
  await page.goto(url);
  return { context, page, problems };
}

const pausedAt = (page, frame) => page.waitForFunction((n) => window.demo.paused && window.demo.shownFrame === n,
                                                       frame, { timeout: 60000 });

// The pixels of a picture that differ from the native frame scaled to
// 640x480 as the recording's GIFs are: each pixel the VGA pixel at
// (x * 320 / 640, y * 200 / 480).
function differing(picture, frame) {
  const vga = native.picture(frame).rgba;
  let count = 0;
  for (let y = 0; y < 480; y++) {
    const row = Math.floor(y * 200 / 480) * 320;
    for (let x = 0; x < 640; x++) {
      const s = (row + Math.floor(x * 320 / 640)) * 4, o = (y * 640 + x) * 4;
      if (picture[o] !== vga[s] || picture[o + 1] !== vga[s + 1] || picture[o + 2] !== vga[s + 2]) count++;
    }
  }
  return count;
}

function checkGif(bytes, first, last) {
  const gif = decodeGif(bytes);
  assert(gif.width === 640 && gif.height === 480, `the clip is ${gif.width}x${gif.height}`);
  const wanted = gifPictures(last - first + 1);
  assert(gif.pictures.length === wanted, `${gif.pictures.length} pictures for frames ${first}..${last}, not ${wanted}`);
  gif.pictures.forEach(({ rgba, delay }, k) => {
    assert(delay === 2, `picture ${k} lasts ${delay}/100 s`);
    const differ = differing(rgba, first + shownFrame(k));
    assert(differ === 0, `picture ${k} (frame ${first + shownFrame(k)}): ${differ} pixels differ from the native frame`);
  });
  return gif;
}

// The download a clip gives after `act` (a key, a click, a command); a
// failed clip fails at once with what the picture says.
async function clipDownload(page, act) {
  const failed = page.waitForFunction(() => window.demo.clip?.outcome === 'failed', null, { timeout: 0 })
    .then(async () => { throw new Error(`the clip failed: ${await page.textContent('#flash')}`); });
  const [download] = await Promise.all([Promise.race([page.waitForEvent('download', { timeout: 120000 }), failed]),
                                        act()]);
  failed.catch(() => {});
  return download;
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

test('an A-B loop marked by keys, then C: a GIF of exactly the native frames where they fall', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=3000&pause-at=3000`);
  await pausedAt(page, 3000);
  await page.keyboard.press('l');
  await page.waitForFunction(() => window.demo.abLoop.a === 3000);
  await page.keyboard.type('3069');
  await page.keyboard.press('Enter');
  await pausedAt(page, 3069);
  await page.keyboard.press('l');
  await page.waitForFunction(() => window.demo.abLoop.b === 3069);
  const download = await clipDownload(page, () => page.keyboard.press('Shift+C'));
  const name = download.suggestedFilename();
  assert(name === 'demo-clip-03000-03069.gif', `the clip is named ${name}`);
  const bytes = fs.readFileSync(await download.path());
  const gif = checkGif(bytes, 3000, 3069);
  const clip = await page.evaluate(() => window.demo.clip);
  const flash = await page.textContent('#flash');
  assert(/Clip saved: demo-clip-03000-03069\.gif \(70 frames/.test(flash), `the picture says '${flash}'`);
  // The playing session was never touched.
  assert(await page.evaluate(() => window.demo.paused && window.demo.shownFrame === 3069), 'the player moved');
  console.log(`   ${gif.pictures.length} pictures, ${bytes.length} bytes in ${clip.ms.toFixed(0)} ms ` +
              `(${(70 * FRAME_NUM / FRAME_DEN * 1000 / clip.ms).toFixed(1)} x real time)`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

// A WebM's or MP4's frames as ffprobe reads them (time in s, size) and as ffmpeg
// decodes them to 640x480 RGB.
function webmFrames(file) {
  const times = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v', '-show_entries',
                                         'frame=pts_time,width,height', '-of', 'csv=p=0', file], { encoding: 'utf8' })
    .trim().split('\n').map((line) => line.split(',').map(Number));
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'],
                           { maxBuffer: 1 << 30 });
  return { times, pictures: times.map((_, k) => raw.subarray(k * 640 * 480 * 4, (k + 1) * 640 * 480 * 4)) };
}

// The peak signal-to-noise ratio of a decoded picture against the native
// frame scaled as the clip scales it (RGB, 8 bits).
function psnr(picture, frame) {
  const vga = native.picture(frame).rgba;
  let sum = 0;
  for (let y = 0; y < 480; y++) {
    const row = Math.floor(y * 200 / 480) * 320;
    for (let x = 0; x < 640; x++) {
      const s = (row + Math.floor(x * 320 / 640)) * 4, o = (y * 640 + x) * 4;
      for (let c = 0; c < 3; c++) sum += (picture[o + c] - vga[s + c]) ** 2;
    }
  }
  const mse = sum / (640 * 480 * 3);
  return mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse);
}

// The WebCodecs clips: WebM at WebM's millisecond, MP4 at the VGA's own
// time scale (exact to ffprobe's microsecond).
for (const { format, slack } of [{ format: 'webm', slack: 0.0005 }, { format: 'mp4', slack: 0.000001 }]) {
  test(`?clip-format=${format}: a WebCodecs clip of the loop, every frame at its VGA time`, async ({ browser, base }) => {
    const { context, page, problems } = await open(browser,
                                                   `${base}/?autoplay&start-at=6000&pause-at=6000&clip-format=${format}`);
    await pausedAt(page, 6000);
    await page.keyboard.press('l');
    await page.waitForFunction(() => window.demo.abLoop.a === 6000);
    for (let i = 0; i < 69; i++) await page.keyboard.press('.');
    await pausedAt(page, 6069);
    await page.keyboard.press('l');
    await page.waitForFunction(() => window.demo.abLoop.b === 6069);
    const download = await clipDownload(page, () => page.keyboard.press('Shift+C'));
    assert(download.suggestedFilename() === `demo-clip-06000-06069.${format}`,
           `the clip is named ${download.suggestedFilename()}`);
    const { times, pictures } = webmFrames(await download.path());
    assert(times.length === 70, `${times.length} frames for 70`);
    times.forEach(([t, w, h], k) => {
      assert(w === 640 && h === 480, `frame ${k} is ${w}x${h}`);
      assert(Math.abs(t - k * FRAME_NUM / FRAME_DEN) <= slack + 1e-9, `frame ${k} at ${t} s, not ${k * FRAME_NUM / FRAME_DEN}`);
    });
    // Each the native frame, within the codec's loss; a neighbour is far off.
    // (4:2:0 colour blurs the lens's sharp coloured pixels: about 25-28 dB
    // at 20 Mbit/s, where a neighbouring frame gives 14-21.)
    let worst = Infinity;
    pictures.forEach((picture, k) => { worst = Math.min(worst, psnr(picture, 6000 + k)); });
    const neighbour = psnr(pictures[35], 6000 + 36);
    assert(worst > 22, `a frame of the clip is ${worst.toFixed(1)} dB from its native frame`);
    assert(neighbour < worst - 3, `frame 35 is as near frame 36 (${neighbour.toFixed(1)} dB) as its own`);
    const clip = await page.evaluate(() => window.demo.clip);
    console.log(`   70 frames, ${clip.bytes} bytes in ${clip.ms.toFixed(0)} ms, worst ${worst.toFixed(1)} dB ` +
                `(the neighbour: ${neighbour.toFixed(1)} dB)`);
    await context.close();
    assert(problems.length === 0, problems.join('\n'));
  });
}

test('the bar\'s clip button while the demo plays: play goes on, and its cancel leaves no download', async ({ browser, base }) => {
  // A loop of 1400 frames (20 s, 1000 pictures): long enough to cancel mid-way.
  const { context, page, problems } = await open(browser, `${base}/?autoplay&ab=28.5-48.5`);
  await page.waitForFunction(() => window.demo.frame > 2050 && !window.demo.paused, null, { timeout: 60000 });
  const downloads = [];
  page.on('download', (d) => downloads.push(d.suggestedFilename()));
  const button = page.locator('#clip');
  // Over the button, as a person reaches for it: the bar shows.
  const box = await button.boundingBox();
  await page.mouse.move(box.x + box.width / 2 - 5, box.y + box.height / 2);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  const title = await button.getAttribute('title');
  assert(/Shift\+C/.test(title), `the clip button's tooltip is '${title}'`);
  await button.click();
  await page.waitForFunction(() => window.demo.clip.done > 0, null, { timeout: 60000 });
  // Play goes on while the clip is written.
  const before = await page.evaluate(() => window.demo.framesReceived);
  await page.waitForFunction((n) => window.demo.framesReceived > n + 10 && window.demo.clip.running, before,
                             { timeout: 30000 });
  assert(await page.isVisible('#clip-progress'), 'no progress is shown');
  const progress = await page.evaluate(() => window.demo.clip);
  await page.click('#clip-cancel');
  await page.waitForFunction(() => window.demo.clip.outcome === 'cancelled');
  assert(progress.done < progress.planned, `the clip was done before its cancel: ${JSON.stringify(progress)}`);
  assert(await page.isHidden('#clip-progress'), 'the progress stays');
  // The next download is the screenshot's: the cancelled clip offered none.
  const [shot] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')]);
  assert(downloads.length === 1 && downloads[0] === shot.suggestedFilename(),
         `downloads after the cancel: ${downloads.join(', ')}`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('clip-to-file through window.vgademo.command: its name, the last 5 s, and formats the page does not write', async ({ browser, base }) => {
  const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=500&pause-at=500`);
  await pausedAt(page, 500);
  const refused = await page.evaluate(() => window.vgademo.command(['clip-to-file', 'clip.mkv']));
  assert(refused.error === 'success', `clip-to-file: ${JSON.stringify(refused)}`);
  await page.waitForFunction(() => /\.gif, \.webm and \.mp4 clips, not \.mkv/.test(document.getElementById('flash').textContent));
  const download = await clipDownload(page, () =>
    page.evaluate(() => window.vgademo.command(['clip-to-file', '../somewhere/loop.gif'])));
  assert(download.suggestedFilename() === 'loop.gif', `the clip is named ${download.suggestedFilename()}`);
  // No loop: the 350 frames up to the one on the screen.
  const gif = decodeGif(fs.readFileSync(await download.path()));
  assert(gif.pictures.length === gifPictures(350), `${gif.pictures.length} pictures for the last 5 s`);
  assert(differing(gif.pictures.at(-1).rgba, 151 + shownFrame(gif.pictures.length - 1)) === 0,
         'the last picture is not the native frame');
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

test('on a phone the clip goes to the share sheet where the browser can share files', async ({ browser, base }) => {
  // The system's share sheet, as the page sees it: it takes files.
  const { context, page, problems } = await open(browser, `${base}/?autoplay&start-at=500&pause-at=500`, PHONE, () => {
    navigator.canShare = (data) => Array.isArray(data?.files) && data.files.length > 0;
    navigator.share = async (data) => {
      window.shared = data.files.map((f) => ({ name: f.name, type: f.type, size: f.size }));
    };
  });
  await pausedAt(page, 500);
  const downloads = [];
  page.on('download', (d) => downloads.push(d.suggestedFilename()));
  await page.tap('#picture');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  await page.tap('#clip');
  // (A download instead ends the wait at once.)
  await Promise.race([page.waitForFunction(() => window.shared, null, { timeout: 120000 }),
                      page.waitForEvent('download', { timeout: 120000 })]);
  const shared = await page.evaluate(() => window.shared ?? []);
  assert(shared.length === 1 && shared[0].name === 'demo-clip-00151-00500.gif' && shared[0].type === 'image/gif' &&
         shared[0].size > 0, `shared ${JSON.stringify(shared)}`);
  await page.waitForFunction(() => /Clip shared: demo-clip-00151-00500\.gif/.test(document.getElementById('flash').textContent));
  assert(downloads.length === 0, `downloads too: ${downloads.join(', ')}`);
  await context.close();
  assert(problems.length === 0, problems.join('\n'));
});

await runTests(options, tests);
native.close();
