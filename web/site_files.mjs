// Gathers the page's files into the site folder under content-hashed names,
// so that a host may let browsers keep them for good:
//   node web/site_files.mjs PAGE_FILES SITE_DIR
// PAGE_FILES is the list the emscripten build writes (web/CMakeLists.txt:
// page-files.txt, one "NAME PATH" a line). Every file but index.html gets a
// hash of its content in its name (page/main.js -> page/main.0123456789ab.js);
// an ES module's hash covers the modules it imports, near and far, and its
// imports are rewritten to their hashed names, so a changed module renames
// every module that reaches it. index.html names the hashed files, gives
// their sizes for the progress figure and preloads the modules. Last, the
// folder's list of files, site-files.txt, is written for the packing
// (scripts/package-web.sh).
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const fail = (text) => {
  console.error(`vgademo: site_files.mjs: ${text}`);
  process.exit(1);
};
if (process.argv.length !== 4) fail('usage: node web/site_files.mjs PAGE_FILES SITE_DIR');
const [listFile, site] = process.argv.slice(2);

const files = new Map();
for (const line of fs.readFileSync(listFile, 'utf8').split('\n')) {
  if (line.trim() === '' || line.startsWith('#')) continue;
  const [name, from] = line.split('\t');
  if (!from || !fs.existsSync(from)) fail(`${listFile}: ${name}: no file ${from ?? ''}`);
  files.set(name, fs.readFileSync(from));
}
if (!files.has('index.html')) fail(`${listFile}: no index.html`);

// A module's imports: the relative specifiers of its import statements.
const IMPORT = /^(import\s[^;]*?\sfrom\s+')(\.\/[\w.-]+\.js)(';)$/gm;
const isModule = (name) => name.startsWith('page/') && name.endsWith('.js');
const importsOf = (name) => [...files.get(name).toString().matchAll(IMPORT)].map((m) => {
  const target = path.posix.join(path.posix.dirname(name), m[2]);
  if (!files.has(target)) fail(`${name} imports ${m[2]}, which is not among the page's files`);
  return target;
});
const reach = (name, seen = new Set()) => {
  if (seen.has(name)) return seen;
  seen.add(name);
  for (const target of importsOf(name)) reach(target, seen);
  return seen;
};

const hashed = new Map();
for (const name of files.keys()) {
  if (name === 'index.html') continue;
  const hash = crypto.createHash('sha256');
  for (const part of isModule(name) ? [...reach(name)].sort() : [name]) {
    hash.update(`${part}\0`);
    hash.update(files.get(part));
  }
  const ext = path.posix.extname(name);
  hashed.set(name, `${name.slice(0, -ext.length)}.${hash.digest('hex').slice(0, 12)}${ext}`);
}

const write = (name, bytes) => {
  fs.mkdirSync(path.join(site, path.dirname(name)), { recursive: true });
  fs.writeFileSync(path.join(site, name), bytes);
};
for (const [name, target] of hashed) {
  if (!isModule(name)) {
    write(target, files.get(name));
    continue;
  }
  const text = files.get(name).toString().replace(IMPORT, (_, head, specifier, tail) =>
    `${head}./${path.posix.basename(hashed.get(path.posix.join(path.posix.dirname(name), specifier)))}${tail}`);
  write(target, text);
}

// index.html: the hashed names, the sizes and the modules' preloads.
let html = files.get('index.html').toString();
const replaceOnce = (pattern, by, what) => {
  if (!pattern.test(html)) fail(`web/index.html: ${what} was not found`);
  html = html.replace(pattern, by);
};
const fileList = { 'demo.js': hashed.get('demo.js'), 'demo.wasm': hashed.get('demo.wasm'),
                   'demo.data': hashed.get('demo.data'), 'worker.js': hashed.get('worker.js'),
                   'webm-muxer.js': hashed.get('webm-muxer.js'), 'mp4-muxer.js': hashed.get('mp4-muxer.js') };
if (hashed.has('timeline.txt')) fileList['timeline.txt'] = hashed.get('timeline.txt');
fileList.sizes = Object.fromEntries([...hashed.keys()].map((name) => [name, files.get(name).length]));
replaceOnce(/(<script id="site-files" type="application\/json">\n)[^<]*(<\/script>)/,
            `$1${JSON.stringify(fileList)}\n$2`, 'the files list');
replaceOnce(/href="page\.css"/, `href="${hashed.get('page.css')}"`, 'the style line');
// (Fetched at low priority, as a deferred classic script is: a module
// script's default high priority puts it before the first paint.)
const preloads = [...hashed.keys()].filter(isModule).filter((name) => name !== 'page/main.js')
  .map((name) => `<link rel="modulepreload" href="${hashed.get(name)}" fetchpriority="low">\n`).join('');
replaceOnce(/<script type="module" src="page\/main\.js" fetchpriority="low"><\/script>\n/,
            `<script type="module" src="${hashed.get('page/main.js')}" fetchpriority="low"></script>\n${preloads}`,
            'the script line');
write('index.html', html);

// The folder's list: every file a host serves, the list itself too.
const listed = [];
const walk = (dir) => {
  for (const entry of fs.readdirSync(path.join(site, dir), { withFileTypes: true })) {
    const name = path.posix.join(dir, entry.name);
    if (entry.isDirectory()) walk(name);
    else listed.push(name);
  }
};
walk('');
listed.push('site-files.txt');
fs.writeFileSync(path.join(site, 'site-files.txt'), [...new Set(listed)].sort().join('\n') + '\n');
