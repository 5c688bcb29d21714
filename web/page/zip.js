// A zip of stored (uncompressed) files, with their CRC-32s: the user's data
// files as make-it-yours saves them.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
export function zipStored(files) {
  const parts = [];
  const central = [];
  let offset = 0;
  const header = (size) => { const b = new Uint8Array(size); return [b, new DataView(b.buffer)]; };
  for (const [name, bytes] of Object.entries(files)) {
    const nameBytes = new TextEncoder().encode(name);
    const crc = crc32(bytes);
    const [local, l] = header(30);
    l.setUint32(0, 0x04034b50, true); l.setUint16(4, 10, true);
    l.setUint16(10, 0, true); l.setUint16(12, 0x21, true);  // 1980-01-01 00:00
    l.setUint32(14, crc, true); l.setUint32(18, bytes.length, true); l.setUint32(22, bytes.length, true);
    l.setUint16(26, nameBytes.length, true);
    const [entry, e] = header(46);
    e.setUint32(0, 0x02014b50, true); e.setUint16(4, 10, true); e.setUint16(6, 10, true);
    e.setUint16(14, 0x21, true);
    e.setUint32(16, crc, true); e.setUint32(20, bytes.length, true); e.setUint32(24, bytes.length, true);
    e.setUint16(28, nameBytes.length, true); e.setUint32(42, offset, true);
    parts.push(local, nameBytes, bytes);
    central.push(entry, nameBytes);
    offset += 30 + nameBytes.length + bytes.length;
  }
  const centralSize = central.reduce((sum, part) => sum + part.length, 0);
  const [end, d] = header(22);
  d.setUint32(0, 0x06054b50, true);
  d.setUint16(8, central.length / 2, true); d.setUint16(10, central.length / 2, true);
  d.setUint32(12, centralSize, true); d.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], { type: 'application/zip' });
}
