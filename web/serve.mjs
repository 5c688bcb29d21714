// A small static file server for the site folder, bound to 127.0.0.1 only.
//   node web/serve.mjs [DIR] [PORT]     (default build-web-site, 8000; PORT 0 picks one)
// Serves .wasm as application/wasm so that the browser compiles it while it
// downloads; answers with ETag and Last-Modified (a reload that changed
// nothing costs a 304 per file), lets browsers keep files whose names carry
// a content hash, and compresses text and WebAssembly with gzip when the
// browser takes it (Accept-Encoding with its q-values).
//
// Safe for development on a shared machine: a file is served only when its
// real path (symlinks resolved) lies inside the site folder; connections are
// let in by a gate (ConnectionGate: a slow client cannot starve the others,
// a burst waits its turn instead of being reset) and bounded in the time
// their headers may take; compression
// runs off the event loop, and only small files are kept in memory (an
// entry follows the file's size and time, and goes when the file does);
// larger ones are streamed. A bad request gets 400, a missing file or one
// outside the folder 404, each with a body saying so.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pipeline } from 'node:stream';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

const gzipAsync = promisify(zlib.gzip);

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};
const COMPRESSED = new Set(['.html', '.js', '.mjs', '.css', '.wasm', '.data', '.txt']);
// page.0123456789ab.js: named by its content, so it never changes.
const HASHED_NAME = /\.[0-9a-f]{12}\.[a-z]+$/;

export const DEFAULTS = {
  maxConnections: 256,       // connections read at once; more wait their turn
  perClient: 64,             // of those, from one address
  maxQueued: 4096,           // connections waiting, unread; more are refused
  headersTimeout: 10000,     // ms for a request's headers to arrive
  pressureHeadersTimeout: 1000, // the same while connections wait (or half the slots are taken)
  requestTimeout: 30000,     // ms for a whole request
  cacheFileBytes: 8 << 20,   // files up to this size are kept in memory (and their gzip form)
  cacheTotalBytes: 64 << 20, // all kept files together; the least recently used go first
};

// Kept files: path -> { key, body, gzip, bytes }, in the order of their last use.
class FileCache {
  constructor(limit) {
    this.limit = limit;
    this.entries = new Map();
    this.bytes = 0;
  }

  get(file, key) {
    const entry = this.entries.get(file);
    if (!entry) return null;
    this.entries.delete(file);
    if (entry.key !== key) {
      this.bytes -= entry.bytes;
      return null;
    }
    this.entries.set(file, entry);
    return entry;
  }

  set(file, entry) {
    this.forget(file);
    this.entries.set(file, entry);
    this.bytes += entry.bytes;
    for (const [name, old] of this.entries) {
      if (this.bytes <= this.limit) break;
      this.entries.delete(name);
      this.bytes -= old.bytes;
    }
  }

  forget(file) {
    const entry = this.entries.get(file);
    if (entry) {
      this.entries.delete(file);
      this.bytes -= entry.bytes;
    }
  }
}

// Who is read at once. Every connection is accepted, but only
// maxConnections of them (perClient from one address) are read; the others
// wait paused and unread, up to maxQueued (only past that is one refused),
// and are let in as slots free: the address with the fewest open first,
// and from one address the newest first (the one most likely still wanted;
// a slow client's old connections sink). A connection with no request under
// way (headers not complete, or an idle keep-alive) is stalled. Under
// pressure (anything waiting, or half the slots taken) a connection stalled
// for pressureHeadersTimeout is closed with a 408, and a newcomer finding no
// slot takes the one of the oldest such connection at once. So 256 slow
// connections cost a normal GET one second at most, and 2000 parallel GETs
// are all served. A waiting connection still counts its headersTimeout.
const TIMEOUT_RESPONSE = 'HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n';

export class ConnectionGate {
  constructor(options) {
    this.options = options;
    this.open = new Map();      // socket -> { client, since, requests }
    this.perClient = new Map(); // address -> connections open (read)
    this.waiting = new Map();   // address -> sockets waiting, oldest first
    this.queued = 0;
    this.refused = 0;
    this.evicted = 0;
    this.timer = null;
  }

  arrive(socket) {
    const client = socket.remoteAddress ?? '';
    socket.once('close', () => this.leave(socket, client));
    if (this.hasRoom(client) || this.evictFor(client)) {
      this.admit(socket, client);
      return;
    }
    if (this.queued >= this.options.maxQueued) {
      this.refused++;
      socket.destroy();
      return;
    }
    // Paused, and its reading stopped after the resume that the server's own
    // listener has scheduled for this tick (as the server stops it for a
    // paused socket), before anything can be read; resume() starts it again.
    socket.pause();
    process.nextTick(() => {
      if (this.open.has(socket) || !socket._handle?.reading) return;
      socket._handle.reading = false;
      socket._handle.readStop();
    });
    if (!this.waiting.has(client)) this.waiting.set(client, []);
    this.waiting.get(client).push(socket);
    this.queued++;
    this.watch();
  }

  // A request's headers are in: busy until its answer is done.
  request(socket, response) {
    const entry = this.open.get(socket);
    if (!entry) return;
    entry.requests++;
    response.once('close', () => {
      entry.requests--;
      entry.since = Date.now();
    });
  }

  hasRoom(client) {
    return this.open.size < this.options.maxConnections && (this.perClient.get(client) ?? 0) < this.options.perClient;
  }

  admit(socket, client) {
    this.open.set(socket, { client, since: Date.now(), requests: 0 });
    this.perClient.set(client, (this.perClient.get(client) ?? 0) + 1);
    if (socket.isPaused()) socket.resume();
    this.watch();
  }

  leave(socket, client) {
    const entry = this.open.get(socket);
    if (entry) {
      this.open.delete(socket);
      const left = this.perClient.get(client) - 1;
      if (left) this.perClient.set(client, left);
      else this.perClient.delete(client);
      this.letIn();
    } else {
      const queue = this.waiting.get(client);
      const at = queue ? queue.indexOf(socket) : -1;
      if (at >= 0) {
        queue.splice(at, 1);
        if (!queue.length) this.waiting.delete(client);
        this.queued--;
      }
    }
    this.watch();
  }

  // Waiting connections into the free slots.
  letIn() {
    while (this.queued > 0 && this.open.size < this.options.maxConnections) {
      let best = null;
      for (const client of this.waiting.keys()) {
        const count = this.perClient.get(client) ?? 0;
        if (count < this.options.perClient && (best === null || count < (this.perClient.get(best) ?? 0))) best = client;
      }
      if (best === null) return;
      const queue = this.waiting.get(best);
      const socket = queue.pop();
      if (!queue.length) this.waiting.delete(best);
      this.queued--;
      this.admit(socket, best);
    }
  }

  stalled(entry, now) {
    return entry.requests === 0 && now - entry.since >= this.options.pressureHeadersTimeout;
  }

  underPressure() {
    return this.queued > 0 || this.open.size * 2 >= this.options.maxConnections;
  }

  close(socket) {
    const entry = this.open.get(socket);
    this.evicted++;
    this.leave(socket, entry.client);
    socket.end(TIMEOUT_RESPONSE, () => socket.destroy());
  }

  // Frees a slot for a newcomer from client: the oldest stalled connection
  // (of that client when it is its own limit that stops it).
  evictFor(client) {
    const own = this.open.size < this.options.maxConnections;
    const now = Date.now();
    for (const [socket, entry] of this.open) {   // in the order they came in
      if ((!own || entry.client === client) && this.stalled(entry, now)) {
        this.close(socket);
        return this.hasRoom(client);
      }
    }
    return false;
  }

  // Under pressure, the stalled connections are closed every quarter of
  // the shorter timeout.
  watch() {
    if (this.underPressure() && !this.timer) {
      this.timer = setInterval(() => this.sweep(), Math.max(10, this.options.pressureHeadersTimeout / 4));
      this.timer.unref();
    } else if (!this.underPressure() && this.timer) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }

  sweep() {
    const now = Date.now();
    for (const [socket, entry] of this.open)
      if (this.stalled(entry, now)) this.close(socket);
  }
}

function answer(response, status, text, headers = {}) {
  response.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8', 'X-Content-Type-Options': 'nosniff', ...headers,
  }).end(`${text}\n`);
}

// Whether the Accept-Encoding header takes gzip: "gzip" or "*" with a
// q-value above 0 (an explicit gzip entry wins over "*").
export function acceptsGzip(header) {
  if (!header) return false;
  let gzip = null;
  let star = null;
  for (const part of header.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    let q = 1;
    for (const param of params) {
      const [key, value] = param.trim().split('=');
      if (key === 'q') q = /^(0(\.\d{0,3})?|1(\.0{0,3})?)$/.test(value ?? '') ? Number(value) : 0;
    }
    if (name === 'gzip' || name === 'x-gzip') gzip = q;
    else if (name === '*') star = q;
  }
  return (gzip ?? star ?? 0) > 0;
}

// The file a request path names under the site's folder (a real path), or
// an HTTP status.
async function resolvePath(site, target) {
  const { base } = site;
  const raw = target.split('?')[0];
  if (!raw.startsWith('/') || raw.includes('//')) return 400;
  let decoded;
  try {
    decoded = decodeURIComponent(raw);
  } catch {
    return 400;
  }
  if (decoded.includes('\0')) return 400;
  const inside = (file) => file === base || file.startsWith(base + path.sep);
  let file = path.normalize(path.join(base, decoded));
  if (!inside(file)) return 404;
  // Symlinks resolved: whatever they point at must lie inside too.
  let real = await fs.promises.realpath(file).catch(() => null);
  if (real && inside(real) && (await fs.promises.stat(real).catch(() => null))?.isDirectory()) {
    file = path.join(real, 'index.html');
    real = await fs.promises.realpath(file).catch(() => null);
  }
  if (!real && inside(file)) site.cache.forget(file);  // gone: not kept any longer
  if (!real || !inside(real)) return 404;
  return real;
}

function isFresh(request, etag, modified) {
  const match = request.headers['if-none-match'];
  if (match !== undefined) {
    return match.split(',').some((tag) => {
      const t = tag.trim();
      return t === '*' || t.replace(/^W\//, '') === etag;
    });
  }
  const since = Date.parse(request.headers['if-modified-since'] ?? '');
  return !Number.isNaN(since) && modified <= since;
}

async function handle(site, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, 'only GET and HEAD', { Allow: 'GET, HEAD' });
    return;
  }
  const file = await resolvePath(site, request.url ?? '');
  if (file === 400) {
    answer(response, 400, 'bad request');
    return;
  }
  const stat = typeof file === 'string' ? await fs.promises.stat(file).catch(() => null) : null;
  if (!stat?.isFile()) {
    if (typeof file === 'string') site.cache.forget(file);
    answer(response, 404, 'not found');
    return;
  }
  const key = `${stat.size}-${stat.mtimeMs}`;
  const compressible = COMPRESSED.has(path.extname(file));
  const gzip = compressible && acceptsGzip(request.headers['accept-encoding']);
  const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}`;
  const etag = gzip ? `${tag}-gz"` : `${tag}"`;
  const modified = Math.floor(stat.mtimeMs / 1000) * 1000;
  const headers = {
    'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
    'Cache-Control': HASHED_NAME.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
    ETag: etag,
    'Last-Modified': new Date(modified).toUTCString(),
    'X-Content-Type-Options': 'nosniff',
  };
  if (compressible) headers.Vary = 'Accept-Encoding';
  if (isFresh(request, etag, modified)) {
    response.writeHead(304, headers).end();
    return;
  }
  if (gzip) headers['Content-Encoding'] = 'gzip';

  if (stat.size <= site.options.cacheFileBytes) {
    let entry = site.cache.get(file, key);
    if (!entry) {
      const body = await fs.promises.readFile(file);
      entry = { key, body, gzip: null, bytes: body.length };
      site.cache.set(file, entry);
    }
    if (gzip && !entry.gzip) {
      entry.gzip = await gzipAsync(entry.body, { level: 9 });  // on the thread pool
      site.cache.forget(file);
      site.cache.set(file, { ...entry, bytes: entry.body.length + entry.gzip.length });
    }
    const body = gzip ? entry.gzip : entry.body;
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
    return;
  }
  // A large file: streamed from the disk, compressed on the way when asked.
  if (!gzip) headers['Content-Length'] = stat.size;
  response.writeHead(200, headers);
  if (request.method === 'HEAD') {
    response.end();
    return;
  }
  const stages = [fs.createReadStream(file), ...(gzip ? [zlib.createGzip({ level: 6 })] : []), response];
  pipeline(...stages, (error) => {
    if (error && error.code !== 'ERR_STREAM_PREMATURE_CLOSE')
      console.error(`vgademo: serve.mjs: ${request.url}: ${error.message}`);
  });
}

// Starts serving root on 127.0.0.1; resolves to the listening server, or
// rejects with a one-line message (a missing folder, a port in use).
// options: see DEFAULTS.
export async function serve(root, port = 0, options = {}) {
  const settings = { ...DEFAULTS, ...options };
  const base = await fs.promises.realpath(path.resolve(root)).catch(() => null);
  if (!base || !fs.statSync(base).isDirectory())
    throw new Error(`${root}: no such folder`);
  const site = { base, options: settings, cache: new FileCache(settings.cacheTotalBytes) };
  const gate = new ConnectionGate(settings);
  const server = http.createServer({
    headersTimeout: settings.headersTimeout,
    requestTimeout: settings.requestTimeout,
    connectionsCheckingInterval: Math.min(1000, settings.headersTimeout),
  }, (request, response) => {
    gate.request(request.socket, response);
    handle(site, request, response).catch((error) => {
      console.error(`vgademo: serve.mjs: ${request.url}: ${error.message}`);
      if (!response.headersSent) answer(response, 500, 'server error');
      else response.destroy();
    });
  });
  // After the server's own listener: the connection is set up to be read.
  server.on('connection', (socket) => gate.arrive(socket));
  server.keepAliveTimeout = 5000;
  server.site = site;  // for the tests: the cache
  server.gate = gate;  // and the gate's figures
  return new Promise((resolve, reject) => {
    server.once('error', (error) => {
      reject(new Error(error.code === 'EADDRINUSE' ? `port ${port} is in use`
        : error.code === 'EACCES' ? `port ${port} is not allowed here` : error.message));
    });
    server.listen(port, '127.0.0.1', 1024, () => resolve(server));
  });
}

// A port number as typed: 0 to 65535, digits only.
export function parsePort(text) {
  if (!/^\d{1,5}$/.test(text) || Number(text) > 65535) return null;
  return Number(text);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  // One line, and the exit status 2 for a bad command line, 1 otherwise.
  const fail = (message, status = 2) => {
    console.error(`serve.mjs: ${message}`);
    process.exit(status);
  };
  const args = process.argv.slice(2);
  if (args.includes('--help') || args.includes('-h')) {
    console.log('usage: node web/serve.mjs [DIR] [PORT]\n' +
                'Serves DIR (default build-web-site) at http://127.0.0.1:PORT/ (default 8000; 0 picks a free port).');
    process.exit(0);
  }
  if (args.length > 2) fail(`too many arguments (${args.length}); usage: node web/serve.mjs [DIR] [PORT]`);
  const root = args[0] ?? 'build-web-site';
  const port = parsePort(args[1] ?? '8000');
  if (port === null) fail(`bad port '${args[1]}': a number from 0 to 65535`);
  try {
    const server = await serve(root, port);
    console.log(`serving ${server.site.base} at http://127.0.0.1:${server.address().port}/`);
  } catch (error) {
    fail(error.message, 1);
  }
}
