// What the page takes of a user's file, told by its size before a byte of
// it is read: a file past its limit is refused at once (a 1 GB file would
// hold the tab's memory and, kept, its storage), and a data file shorter
// than its scene reads plays with the warning the native program prints
// (host/data_warnings.cpp).

const MB = 1024 * 1024;

// A data file as it is: the native program refuses one past 16 MB too (the
// scenes read 67 KB in all). A model or picture is read into the module's
// memory and copied there a few times: 64 MB on the page (vgademo-make
// takes models of up to 512 MB); a picture is also held to 100 megapixels
// by its header (web/worker.js).
export const LIMITS = { data: 16 * MB, model: 64 * MB, picture: 64 * MB };

// What each scene reads from the start of its file.
const READS = {
  'plavik.dat': { scene: 'swarm', bytes: 2304, parts: '3 shapes of 384 points, 2 bytes each' },
  'kelvine.dat': { scene: 'cloud', bytes: 192, parts: '1 shape of 64 points, 3 bytes each' },
  'qurak.bmp': { scene: 'lens', bytes: 54 + 256 * 4 + 320 * 200,
                 parts: '54 header bytes, 256 colours of 4 bytes, 320 x 200 pixels' },
};

// 1 byte, 900 bytes, 12.5 KB, 1.0 GB.
export function sizeText(bytes) {
  if (bytes < 1024) return `${bytes} byte${bytes === 1 ? '' : 's'}`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

// Why a file of this kind ('data', 'model' or 'picture') and size is not
// read, or null.
export function refusal(kind, size) {
  if (size > LIMITS[kind]) {
    const what = { data: 'a data file', model: 'a model on this page', picture: 'a picture' }[kind];
    const more = kind === 'model' ? ' (vgademo-make --model takes up to 512 MB)' : '';
    return `${sizeText(size)}: ${what} may be at most ${sizeText(LIMITS[kind])}${more}`;
  }
  if (size === 0 && kind !== 'data') return 'the file is empty';
  return null;
}

// The native run's warning for a data file shorter than its scene reads,
// or null.
export function shortWarning(name, size) {
  const read = READS[name];
  if (!read || size >= read.bytes) return null;
  return `is ${size} bytes, ${read.bytes - size} short of the ${read.bytes} the ${read.scene} scene reads ` +
    `(${read.parts}); playing on with the missing bytes as end of file`;
}

// Whether the made files are small enough to keep in the tab's session
// storage (about 5 million characters, base64 taking 4 for every 3 bytes);
// larger ones play but are not kept, and are never turned to text.
export const STORE_MAX_BYTES = 3 * MB;
