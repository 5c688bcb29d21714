// Tests of the development server web/serve.mjs (node --test): what it
// serves and refuses inside a site folder of its own (symlinks out,
// traversals), the headers of its answers (gzip by the q-values,
// If-None-Match, nosniff), a cache that follows the files, its gate (slow
// clients, of the same address or another, cannot starve a normal GET; a
// burst of 2000 GETs is served; header time bounded), and its one-line
// errors for a bad command line.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { serve } from '../serve.mjs';

const SERVE = fileURLToPath(new URL('../serve.mjs', import.meta.url));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-test-'));
const site = path.join(work, 'site');
const outside = path.join(work, 'outside');
// Small limits, so that the bounds show within a test.
const LIMITS = { maxConnections: 4, perClient: 4, maxQueued: 8, headersTimeout: 300, pressureHeadersTimeout: 300, requestTimeout: 600, cacheFileBytes: 4096, cacheTotalBytes: 16384 };
let server;

function request(pathname, headers = {}, method = 'GET', to = server, localAddress = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: to.address().port, path: pathname, headers, method,
                               localAddress, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

before(async () => {
  fs.mkdirSync(path.join(site, 'sub'), { recursive: true });
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><title>site</title>\n'.repeat(20));
  fs.writeFileSync(path.join(site, 'sub', 'page.js'), 'console.log(1);\n'.repeat(50));
  fs.writeFileSync(path.join(site, 'big.data'), Buffer.alloc(20000, 'x'));  // above cacheFileBytes
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret\n');
  fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(site, 'leak.txt'));
  fs.symlinkSync(outside, path.join(site, 'out'));
  fs.symlinkSync(path.join(site, 'sub', 'page.js'), path.join(site, 'alias.js'));
  server = await serve(site, 0, LIMITS);
});

after(() => {
  server.close();
  server.closeAllConnections();
  fs.rmSync(work, { recursive: true, force: true });
});

test('stays on 127.0.0.1', () => {
  assert.equal(server.address().address, '127.0.0.1');
});

test('serves files inside the folder and refuses every way out', async () => {
  const cases = [
    // path, status, body starts with
    ['/', 200, '<!doctype html>'],
    ['/sub/page.js', 200, 'console.log'],
    ['/alias.js', 200, 'console.log'],            // a symlink that stays inside
    ['/leak.txt', 404, 'not found'],              // a symlink to a file outside
    ['/out/secret.txt', 404, 'not found'],        // through a symlinked folder outside
    ['/../outside/secret.txt', 404, 'not found'],
    ['/%2e%2e/outside/secret.txt', 404, 'not found'],
    ['/sub/%2e%2e/%2e%2e/outside/secret.txt', 404, 'not found'],
    ['/nothing-here', 404, 'not found'],
    ['//etc/passwd', 400, 'bad request'],
    ['/%E0%A4%A', 400, 'bad request'],
    ['/a%00b', 400, 'bad request'],
  ];
  for (const [pathname, status, body] of cases) {
    const response = await request(pathname);
    assert.equal(response.status, status, `GET ${pathname}`);
    assert.ok(response.body.toString().startsWith(body), `GET ${pathname}: ${response.body}`);
    assert.equal(response.headers['x-content-type-options'], 'nosniff', `GET ${pathname}`);
  }
  assert.equal((await request('/', {}, 'POST')).status, 405);
});

test('gzip follows the q-values of Accept-Encoding', async () => {
  const plain = fs.readFileSync(path.join(site, 'sub', 'page.js'));
  const cases = [
    ['gzip', true], ['gzip, br', true], ['GZip;q=0.5', true], ['*', true], ['br;q=1, *;q=0.1', true],
    ['gzip;q=0, identity', false], ['gzip; q=0.000', false], ['*;q=0', false], ['gzip;q=0, *', false],
    ['br', false], ['identity', false], ['', false], ['gzip;q=abc', false],
  ];
  for (const [accept, gzip] of cases) {
    const response = await request('/sub/page.js', { 'Accept-Encoding': accept });
    assert.equal(response.headers['content-encoding'], gzip ? 'gzip' : undefined, `Accept-Encoding: ${accept}`);
    assert.deepEqual(gzip ? zlib.gunzipSync(response.body) : response.body, plain, `Accept-Encoding: ${accept}`);
  }
});

test('If-None-Match: *, a matching tag or a list gives 304', async () => {
  const first = await request('/sub/page.js');
  const cases = [
    ['*', 304], [first.headers.etag, 304], [`"x", W/${first.headers.etag}`, 304], ['"other"', 200],
  ];
  for (const [match, status] of cases) {
    const response = await request('/sub/page.js', { 'If-None-Match': match });
    assert.equal(response.status, status, `If-None-Match: ${match}`);
    assert.equal(response.headers['x-content-type-options'], 'nosniff');
    if (status === 304) assert.equal(response.body.length, 0);
  }
});

test('the cache follows changed and deleted files and keeps no large ones', async () => {
  const file = path.join(site, 'changing.txt');
  fs.writeFileSync(file, 'first\n');
  assert.equal((await request('/changing.txt')).body.toString(), 'first\n');
  fs.writeFileSync(file, 'other\n');  // the same size
  const later = new Date(Date.now() + 5000);
  fs.utimesSync(file, later, later);
  assert.equal((await request('/changing.txt')).body.toString(), 'other\n');
  fs.rmSync(file);
  assert.equal((await request('/changing.txt')).status, 404);
  assert.ok(!server.site.cache.entries.has(fs.realpathSync(site) + '/changing.txt'), 'a deleted file stays cached');

  // A file above the size limit is streamed, compressed on the way.
  const big = await request('/big.data', { 'Accept-Encoding': 'gzip' });
  assert.equal(big.headers['transfer-encoding'], 'chunked');
  assert.deepEqual(zlib.gunzipSync(big.body), fs.readFileSync(path.join(site, 'big.data')));
  const plain = await request('/big.data');
  assert.equal(plain.headers['content-length'], '20000');
  assert.ok(![...server.site.cache.entries.keys()].some((name) => name.endsWith('big.data')));

  // Many small files: the cache stays within its total.
  for (let i = 0; i < 12; i++) {
    fs.writeFileSync(path.join(site, `f${i}.txt`), Buffer.alloc(3000, 'a' + i));
    assert.equal((await request(`/f${i}.txt`, { 'Accept-Encoding': 'gzip' })).status, 200);
  }
  assert.ok(server.site.cache.bytes <= LIMITS.cacheTotalBytes, `${server.site.cache.bytes} bytes cached`);
});

// A socket that sends half a request and waits, from localAddress (any of
// 127.0.0.0/8 is this machine: another client to the server); resolves
// once it is connected or already closed (a refused one may close first).
// socket.answer: what the server sent it.
function halfOpen(to = server, localAddress = '127.0.0.1') {
  return new Promise((resolve) => {
    const socket = net.connect({ port: to.address().port, host: '127.0.0.1', localAddress }, () => {
      socket.write('GET / HTTP/1.1\r\nHost: x\r\n');
      resolve(socket);
    });
    socket.answer = '';
    socket.whenClosed = new Promise((done) => socket.on('close', () => {
      done();
      resolve(socket);
    }));
    socket.on('error', () => {});
    socket.on('data', (data) => { socket.answer += data; });  // a 408; read, so that the close is seen
  });
}

// Resolves once the server has taken n more connections (a client's
// connect comes before the server's accept).
function accepted(to, n) {
  return new Promise((resolve) => {
    let count = 0;
    const count1 = () => {
      if (++count < n) return;
      to.off('connection', count1);
      resolve();
    };
    to.on('connection', count1);
  });
}

const closeServer = (other) => {
  other.close();
  other.closeAllConnections();
};

test('overdue headers get a 408 and free the slot; past the queue a connection is refused', async () => {
  // 4 read, 8 waiting: the 13th is refused.
  const held = [];
  const taken = accepted(server, LIMITS.maxConnections + LIMITS.maxQueued);
  for (let i = 0; i < LIMITS.maxConnections + LIMITS.maxQueued; i++) held.push(await halfOpen());
  await taken;
  assert.equal(server.gate.queued, LIMITS.maxQueued);
  const extra = await halfOpen();
  await extra.whenClosed;
  assert.equal(extra.answer, '');
  assert.ok(held.every((socket) => !socket.destroyed), 'a held connection closed early');
  // The held ones are closed once their headers are overdue, each with a
  // 408; then a real request gets through.
  await Promise.all(held.map((socket) => socket.whenClosed));
  assert.ok(held.every((socket) => socket.answer.startsWith('HTTP/1.1 408 ')), held.map((s) => s.answer).join('|'));
  assert.equal((await request('/')).status, 200);
});

test('slow clients cannot starve a normal GET', { timeout: 30000 }, async () => {
  // Header timeouts far longer than the test: only the gate lets the GET in.
  const slow = { maxConnections: 8, perClient: 4, maxQueued: 100, headersTimeout: 120000, requestTimeout: 240000 };
  const cases = [
    // what, the slow client's address, the shorter timeout under pressure
    ['another address, held by the per-client limit', '127.0.0.2', 120000],
    ['the same address, its stalled connections closed under pressure', '127.0.0.1', 200],
  ];
  for (const [what, address, pressureHeadersTimeout] of cases) {
    const other = await serve(site, 0, { ...slow, pressureHeadersTimeout });
    const held = [];
    const taken = accepted(other, 32);
    for (let i = 0; i < 32; i++) held.push(await halfOpen(other, address));
    await taken;
    assert.equal(other.gate.open.size, slow.perClient, what);
    assert.equal(other.gate.queued, 32 - slow.perClient, what);
    const response = await request('/', {}, 'GET', other);
    assert.equal(response.status, 200, what);
    if (address !== '127.0.0.1') {
      assert.ok(held.every((socket) => !socket.destroyed), `${what}: a slow connection was closed`);
    } else {
      assert.ok(other.gate.evicted > 0, `${what}: none closed`);
      const first = await Promise.race(held.map((socket) => socket.whenClosed.then(() => socket)));
      assert.ok(first.answer.startsWith('HTTP/1.1 408 '), `${what}: a stalled connection got '${first.answer}'`);
    }
    held.forEach((socket) => socket.destroy());
    closeServer(other);
  }
});

test('a burst of 2000 GETs is served in turn, none reset', { timeout: 60000 }, async () => {
  const other = await serve(site, 0, { maxConnections: 16, perClient: 8, maxQueued: 4096 });
  const results = await Promise.all(Array.from({ length: 2000 }, (_, i) =>
    request(i % 2 ? '/' : '/sub/page.js', {}, 'GET', other, i % 3 ? '127.0.0.1' : '127.0.0.3')
      .then((response) => response.status, (error) => error.code)));
  const counts = {};
  for (const result of results) counts[result] = (counts[result] ?? 0) + 1;
  assert.deepEqual(counts, { 200: 2000 });
  closeServer(other);
});

function run(args) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [SERVE, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => {
      stdout += d;
      if (stdout.includes('serving ')) child.kill();  // it started: not what these cases want
    });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('close', (status) => resolve({ status, stdout, stderr }));
  });
}

test('a bad command line or folder gives one line and a failing status', async () => {
  const busy = server.address().port;
  const cases = [
    [[site, 'abc'], 2, /^serve\.mjs: bad port 'abc': a number from 0 to 65535$/],
    [[site, '70000'], 2, /^serve\.mjs: bad port '70000'/],
    [[site, '-1'], 2, /^serve\.mjs: bad port '-1'/],
    [[site, ''], 2, /^serve\.mjs: bad port ''/],
    [[site, '80', 'more'], 2, /^serve\.mjs: too many arguments/],
    [[site, String(busy)], 1, new RegExp(`^serve\\.mjs: port ${busy} is in use$`)],
    [[path.join(work, 'missing'), '0'], 1, /^serve\.mjs: .*missing: no such folder$/],
    [[path.join(site, 'index.html'), '0'], 1, /: no such folder$/],
  ];
  for (const [args, status, message] of cases) {
    const result = await run(args);
    assert.equal(result.status, status, `${JSON.stringify(args)}: ${result.stderr}`);
    const lines = result.stderr.trim().split('\n');
    assert.equal(lines.length, 1, `${JSON.stringify(args)}: ${result.stderr}`);
    assert.match(lines[0], message);
  }
  const help = await run(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^usage: node web\/serve\.mjs \[DIR\] \[PORT\]/);
});
