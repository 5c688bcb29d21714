// web/serve.mjs under a hostile load: prints the figures docs/MEASUREMENTS.md
// gives.
//
//   node web/bench/serve_bench.mjs [SERVE_MJS]     (default: this tree's web/serve.mjs)
//
// - a normal GET while 256 slow connections (half a request each, from the
//   same address, open for 1.5 s) are held: its wait, and how many tries
//   it took (a reset one is tried again every 50 ms, as a browser retries);
// - 2000 parallel GETs: how many got 200 and how many were reset, and the
//   wall time.
// Default limits, a site folder of one 1.6 KB page in a temporary folder.
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const target = process.argv[2] ? pathToFileURL(path.resolve(process.argv[2])).href : '../serve.mjs';
const { serve } = await import(target);
const site = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-bench-'));
fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html>\n'.repeat(100));
const server = await serve(site, 0);
const port = server.address().port;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const get = () => new Promise((resolve) => {
  const request = http.get({ host: '127.0.0.1', port, path: '/', agent: false }, (response) => {
    response.resume();
    response.on('end', () => resolve(response.statusCode));
  });
  request.on('error', (error) => resolve(error.code));
});

const slow = [];
for (let i = 0; i < 256; i++) {
  slow.push(await new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write('GET / HTTP/1.1\r\nHost: x\r\n');
      resolve(socket);
    });
    socket.on('error', () => {});
  }));
}
await pause(1500);
let started = performance.now();
let status = await get();
let tries = 1;
while (status !== 200 && tries < 400) {
  await pause(50);
  status = await get();
  tries++;
}
console.log(`a GET beside 256 slow connections: ${status} after ${(performance.now() - started).toFixed(0)} ms, ${tries} tries`);
slow.forEach((socket) => socket.destroy());
await pause(500);

started = performance.now();
const results = await Promise.all(Array.from({ length: 2000 }, get));
const counts = {};
for (const result of results) counts[result] = (counts[result] ?? 0) + 1;
console.log(`2000 parallel GETs: ${Object.entries(counts).map(([k, v]) => `${v} ${k}`).join(', ')} in ${(performance.now() - started).toFixed(0)} ms`);
server.close();
server.closeAllConnections();
fs.rmSync(site, { recursive: true, force: true });
