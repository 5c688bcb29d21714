// A GIF decoder for the tests: every picture of an animated GIF as the
// browser shows it (each image drawn over the last, disposal "keep" or
// none, its transparent index leaving the pixel as it was, as our writer
// makes them), with its delay in hundredths. Refuses what our writer never
// writes (interlace, other disposals) rather than guessing.
export function decodeGif(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const text = String.fromCharCode(...b.subarray(0, 6));
  if (text !== 'GIF89a' && text !== 'GIF87a') throw new Error(`not a GIF (${text})`);
  const le16 = (at) => b[at] | (b[at + 1] << 8);
  const width = le16(6), height = le16(8);
  const flags = b[10];
  let at = 13;
  let global = null;
  if (flags & 0x80) {
    const size = 3 << ((flags & 7) + 1);
    global = b.subarray(at, at + size);
    at += size;
  }
  const canvas = new Uint8Array(width * height * 4);
  const pictures = [];
  let delay = 0, transparent = -1;
  const subBlocks = () => {
    const parts = [];
    for (let n = b[at++]; n !== 0; n = b[at++]) {
      parts.push(b.subarray(at, at + n));
      at += n;
    }
    const joined = new Uint8Array(parts.reduce((sum, p) => sum + p.length, 0));
    let o = 0;
    for (const p of parts) { joined.set(p, o); o += p.length; }
    return joined;
  };
  while (at < b.length) {
    const kind = b[at++];
    if (kind === 0x3b) break;
    if (kind === 0x21) {
      const label = b[at++];
      if (label === 0xf9) {
        const block = subBlocks();
        transparent = block[0] & 1 ? block[3] : -1;
        const disposal = (block[0] >> 2) & 7;
        if (disposal > 1) throw new Error(`disposal ${disposal}: not ours`);
        delay = block[1] | (block[2] << 8);
      } else {
        subBlocks();
      }
      continue;
    }
    if (kind !== 0x2c) throw new Error(`unknown block 0x${kind.toString(16)} at ${at - 1}`);
    const left = le16(at), top = le16(at + 2), w = le16(at + 4), h = le16(at + 6), imageFlags = b[at + 8];
    at += 9;
    if (imageFlags & 0x40) throw new Error('interlaced: not ours');
    let table = global;
    if (imageFlags & 0x80) {
      const size = 3 << ((imageFlags & 7) + 1);
      table = b.subarray(at, at + size);
      at += size;
    }
    const minimum = b[at++];
    const indices = lzw(subBlocks(), minimum, w * h);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = indices[y * w + x], o = ((top + y) * width + left + x) * 4;
        if (i === transparent) continue;
        canvas[o] = table[i * 3];
        canvas[o + 1] = table[i * 3 + 1];
        canvas[o + 2] = table[i * 3 + 2];
        canvas[o + 3] = 255;
      }
    }
    pictures.push({ rgba: canvas.slice(), delay });
    transparent = -1;
  }
  return { width, height, pictures };
}

// GIF's variable-width LZW, codes least significant bit first.
function lzw(data, minimum, count) {
  const out = new Uint8Array(count);
  const clear = 1 << minimum, stop = clear + 1;
  let size = minimum + 1, next = stop + 1;
  const prefix = new Int32Array(4096), suffix = new Uint8Array(4096), length = new Uint16Array(4096);
  for (let i = 0; i < clear; i++) { suffix[i] = i; length[i] = 1; prefix[i] = -1; }
  let bits = 0, buffer = 0, written = 0, previous = -1;
  const emit = (code) => {
    const n = length[code];
    for (let c = code, k = n - 1; k >= 0; k--, c = prefix[c]) if (written + k < count) out[written + k] = suffix[c];
    written += n;
  };
  const first = (code) => { let c = code; while (prefix[c] !== -1) c = prefix[c]; return suffix[c]; };
  for (let i = 0; i < data.length && written < count; i++) {
    buffer |= data[i] << bits;
    bits += 8;
    while (bits >= size && written < count) {
      const code = buffer & ((1 << size) - 1);
      buffer >>>= size;
      bits -= size;
      if (code === clear) { size = minimum + 1; next = stop + 1; previous = -1; continue; }
      if (code === stop) return out;
      if (previous === -1) { emit(code); previous = code; continue; }
      const known = code < next;
      if (next < 4096) {
        prefix[next] = previous;
        suffix[next] = first(known ? code : previous);
        length[next] = length[previous] + 1;
        next++;
      }
      emit(code);
      previous = code;
      if (next === (1 << size) && size < 12) size++;
    }
  }
  return out;
}
