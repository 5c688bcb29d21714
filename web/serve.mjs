// A small static file server for the site folder, bound to 127.0.0.1 only.
//   node web/serve.mjs [DIR] [PORT]     (default build-web-site, 8000; PORT 0 picks one)
// Serves .wasm as application/wasm so that the browser compiles it while it
// downloads; answers with ETag and Last-Modified (a reload that changed
// nothing costs a 304 per file), lets browsers keep files whose names carry
// a content hash, and compresses text and WebAssembly with gzip when the
// browser takes it. A bad request gets 400, a missing file 404.
import { promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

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

// The files' bodies and their gzip forms, kept while size and time match.
const cache = new Map();

async function load(file, stat) {
  const key = `${stat.size}-${stat.mtimeMs}`;
  const known = cache.get(file);
  if (known?.key === key) return known;
  const body = await fs.readFile(file);
  const entry = {
    key, body,
    gzip: COMPRESSED.has(path.extname(file)) ? zlib.gzipSync(body, { level: 9 }) : null,
    etag: `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`,
  };
  cache.set(file, entry);
  return entry;
}

function answer(response, status, text, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', ...headers }).end(`${text}\n`);
}

// The file a request path names under base, or an HTTP status.
function resolvePath(base, target) {
  const raw = target.split('?')[0];
  if (!raw.startsWith('/') || raw.includes('//')) return 400;
  let decoded;
  try {
    decoded = decodeURIComponent(raw);
  } catch {
    return 400;
  }
  if (decoded.includes('\0')) return 400;
  const file = path.normalize(path.join(base, decoded));
  if (file !== base && !file.startsWith(base + path.sep)) return 404;
  return file;
}

async function handle(base, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, 'only GET and HEAD', { Allow: 'GET, HEAD' });
    return;
  }
  let file = resolvePath(base, request.url ?? '');
  if (typeof file === 'number') {
    answer(response, file, 'bad request');
    return;
  }
  let stat = await fs.stat(file).catch(() => null);
  if (stat?.isDirectory()) {
    file = path.join(file, 'index.html');
    stat = await fs.stat(file).catch(() => null);
  }
  if (!stat?.isFile()) {
    answer(response, 404, 'not found');
    return;
  }
  const entry = await load(file, stat);
  const gzip = entry.gzip && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '');
  const etag = gzip ? entry.etag.replace(/"$/, '-gz"') : entry.etag;
  const headers = {
    'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
    'Cache-Control': HASHED_NAME.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
    ETag: etag,
    'Last-Modified': new Date(Math.floor(stat.mtimeMs / 1000) * 1000).toUTCString(),
    Vary: 'Accept-Encoding',
  };
  const match = request.headers['if-none-match'];
  const since = Date.parse(request.headers['if-modified-since'] ?? '');
  const fresh = match !== undefined
    ? match.split(',').some((tag) => tag.trim().replace(/^W\//, '') === etag)
    : !Number.isNaN(since) && Math.floor(stat.mtimeMs / 1000) * 1000 <= since;
  if (fresh) {
    response.writeHead(304, headers).end();
    return;
  }
  const body = gzip ? entry.gzip : entry.body;
  if (gzip) headers['Content-Encoding'] = 'gzip';
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

// Starts serving root; resolves to the listening server.
export function serve(root, port = 0) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    handle(base, request, response).catch((error) => {
      console.error(`vgademo: serve.mjs: ${request.url}: ${error.message}`);
      if (!response.headersSent) answer(response, 500, 'server error');
      else response.destroy();
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] ?? 'build-web-site';
  const port = Number(process.argv[3] ?? 8000);
  const server = await serve(root, port);
  console.log(`serving ${path.resolve(root)} at http://127.0.0.1:${server.address().port}/`);
}
