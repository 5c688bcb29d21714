// What the page's browser tests share: the served site, Debian's chromium,
// the native program as the reference for frames, and the page's problems.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { decodePng } from './png.mjs';

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// --site DIR --native PROGRAM --data DIR --chromium PATH --only WORD
export function parseArgs(argv, extra = {}) {
  const options = {
    site: 'build-web-site', native: 'build-webnative/vgademo', data: 'data',
    chromium: '/usr/bin/chromium', only: '', ...extra,
  };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
    if (!(key in options) || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    options[key] = typeof options[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  return options;
}

// The native program's frames as RGBA pictures, made on demand.
export class NativeFrames {
  constructor(program, data) {
    this.program = program;
    this.data = data;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'web-frames-'));
    this.cache = new Map();
    const timeline = execFileSync(program, ['--timeline'], { encoding: 'utf8' }).trim().split('\n')
      .map((line) => line.split(' '));
    this.scenes = timeline.filter((w) => w[0] !== 'total')
      .map(([name, first, frames]) => ({ name, first: +first, frames: +frames }));
    this.total = +timeline.find((w) => w[0] === 'total')[1];
  }

  picture(frame) {
    if (!this.cache.has(frame)) {
      execFileSync(this.program, ['--data', this.data, '--frames', this.dir, '--only', String(frame)],
                   { stdio: 'ignore' });
      const file = path.join(this.dir, `frame-${String(frame).padStart(5, '0')}.png`);
      this.cache.set(frame, decodePng(fs.readFileSync(file)));
      fs.rmSync(file);
    }
    return this.cache.get(frame);
  }

  close() {
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// The number of the 320 x 200 pixels that differ between two pictures.
export function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < 320 * 200 * 4; i += 4)
    if (a.rgba[i] !== b.rgba[i] || a.rgba[i + 1] !== b.rgba[i + 1] || a.rgba[i + 2] !== b.rgba[i + 2]) count++;
  return count;
}

// The page's own screenshot (key S): the true frame on the screen.
export async function savedFrame(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')]);
  return { name: download.suggestedFilename(), picture: decodePng(fs.readFileSync(await download.path())) };
}

// Every error a page reports; a test fails on any.
export function watch(page, name) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`${name}: console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`${name}: page error: ${error.message}`));
  page.on('requestfailed', (request) =>
    problems.push(`${name}: request failed: ${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${name}: HTTP ${response.status()} for ${response.url()}`);
  });
  return problems;
}

// Runs the named tests (those whose name holds options.only) against the
// served site; the process's status says whether all passed.
export async function runTests(options, tests, setUp = async () => ({})) {
  const server = await serve(options.site, 0);
  const browser = await chromium.launch({
    executablePath: options.chromium, headless: true,
    args: ['--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--force-color-profile=srgb',
           // ANGLE's SwiftShader unless a test asks for chromium's headless default (--gl default).
           ...(options.gl === 'default' ? [] : ['--use-gl=angle', '--use-angle=swiftshader'])],
  });
  const env = { browser, base: `http://127.0.0.1:${server.address().port}`, ...(await setUp()) };
  let failed = 0, ran = 0;
  try {
    for (const { name, body } of tests) {
      if (options.only && !name.includes(options.only)) continue;
      ran++;
      console.log(`-- ${name}`);
      try {
        await body(env);
        console.log('   ok');
      } catch (error) {
        failed++;
        console.log(`   FAILED: ${error.message}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(failed ? `${failed} of ${ran} browser tests failed` : `all ${ran} browser tests passed`);
  process.exitCode = failed ? 1 : 0;
}
