// The site's pictures, made at build time from frames the native program
// wrote (`vgademo --frames DIR --only N`):
//
//   node web/site_pictures.mjs PREVIEW_FRAME.png ICON_FRAME.png OUTDIR
//
// writes OUTDIR/preview.png, the 1200 x 630 picture a shared link shows
// (the frame on a 4:3 monitor, 840 x 630, between black bars), and
// OUTDIR/icon-192.png, icon-512.png, the home-screen icons (the middle of
// the frame that looks square on a 4:3 monitor: all 200 rows and the 240
// columns around the centre, as the program's own icons). Each output pixel
// is the area-weighted mean of the frame pixels it covers: the whole-factor
// nearest enlargement followed by a smooth scale, as the page draws it.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { decodePng } from './test/png.mjs';

// For each of `size` outputs over `count` sources starting at `from`: the
// sources it covers and their weights (sum 1).
function areaWeights(from, count, size) {
  const step = count / size;
  const taps = [];
  for (let i = 0; i < size; i++) {
    const a = i * step, b = (i + 1) * step;
    const list = [];
    for (let s = Math.floor(a); s < Math.ceil(b - 1e-9); s++) {
      const w = Math.min(b, s + 1) - Math.max(a, s);
      if (w > 1e-9) list.push([from + s, w / step]);
    }
    taps.push(list);
  }
  return taps;
}

// Scales the frame's columns [x0, x0 + w) into a width x height picture.
function scale(frame, x0, w, width, height) {
  const columns = areaWeights(x0, w, width), rows = areaWeights(0, frame.height, height);
  const out = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      for (let c = 0; c < 3; c++) {
        let sum = 0;
        for (const [sy, wy] of rows[y])
          for (const [sx, wx] of columns[x]) sum += frame.rgba[(sy * frame.width + sx) * 4 + c] * wx * wy;
        out[(y * width + x) * 3 + c] = Math.min(255, Math.round(sum));
      }
    }
  }
  return { width, height, rgb: out };
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, tail]);
}

function encodePng({ width, height, rgb }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;   // bits per sample
  header[9] = 2;   // RGB
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) rgb.copy(rows, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// Writes whole or not at all.
function write(file, bytes) {
  fs.writeFileSync(`${file}.tmp`, bytes);
  fs.renameSync(`${file}.tmp`, file);
}

function main([previewFile, iconFile, outDir]) {
  if (!outDir) {
    console.error('usage: node web/site_pictures.mjs PREVIEW_FRAME.png ICON_FRAME.png OUTDIR');
    return 2;
  }
  const frames = {};
  for (const file of [previewFile, iconFile]) {
    try {
      frames[file] = decodePng(fs.readFileSync(file));
    } catch (error) {
      console.error(`site_pictures: ${file}: ${error.message}`);
      return 1;
    }
    if (frames[file].width !== 320 || frames[file].height !== 200) {
      console.error(`site_pictures: ${file}: ${frames[file].width} x ${frames[file].height}, not a 320 x 200 frame`);
      return 1;
    }
  }
  fs.mkdirSync(outDir, { recursive: true });
  const picture = scale(frames[previewFile], 0, 320, 840, 630);
  const preview = { width: 1200, height: 630, rgb: Buffer.alloc(1200 * 630 * 3) };
  for (let y = 0; y < 630; y++) picture.rgb.copy(preview.rgb, (y * 1200 + 180) * 3, y * 840 * 3, (y + 1) * 840 * 3);
  write(path.join(outDir, 'preview.png'), encodePng(preview));
  for (const size of [192, 512])
    write(path.join(outDir, `icon-${size}.png`), encodePng(scale(frames[iconFile], 40, 240, size, size)));
  return 0;
}

process.exitCode = main(process.argv.slice(2));
