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
// bounded in number and in the time their headers may take; compression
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
  maxConnections: 256,       // open sockets at once; more are refused
  headersTimeout: 10000,     // ms for a request's headers to arrive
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
  const server = http.createServer({
    headersTimeout: settings.headersTimeout,
    requestTimeout: settings.requestTimeout,
    connectionsCheckingInterval: Math.min(1000, settings.headersTimeout),
  }, (request, response) => {
    handle(site, request, response).catch((error) => {
      console.error(`vgademo: serve.mjs: ${request.url}: ${error.message}`);
      if (!response.headersSent) answer(response, 500, 'server error');
      else response.destroy();
    });
  });
  server.maxConnections = settings.maxConnections;
  server.keepAliveTimeout = 5000;
  server.site = site;  // for the tests: the cache
  return new Promise((resolve, reject) => {
    server.once('error', (error) => {
      reject(new Error(error.code === 'EADDRINUSE' ? `port ${port} is in use`
        : error.code === 'EACCES' ? `port ${port} is not allowed here` : error.message));
    });
    server.listen(port, '127.0.0.1', () => resolve(server));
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
