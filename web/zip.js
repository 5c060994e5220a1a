// A ZIP archive of files stored as they are (no compression), as one Blob
// made of the files' own Blobs and the headers between them: only the
// headers are held in memory. Names are UTF-8. Without ZIP64, the archive
// holds at most 65535 files and 4 GiB.

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

// The CRC-32 of the bytes, carried on from `crc`, the CRC of those before.
function crc32(bytes, crc = 0) {
  let c = ~crc;
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

async function blobCrc32(blob, onBytes) {
  let crc = 0;
  const reader = blob.stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return crc;
    crc = crc32(value, crc);
    onBytes(value.length);
  }
}

// MS-DOS time and date, local time, as ZIP keeps them (from 1980 on).
function dosDateTime(milliseconds) {
  const d = new Date(Math.max(milliseconds, new Date(1980, 0, 1).getTime()));
  return {
    time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
    date: ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
  };
}

// entries: [{name, blob, lastModified}], names unique. onBytes(n) is told of
// each n bytes read.
async function makeZip(entries, onBytes = () => {}) {
  if (entries.length > 0xffff) throw new Error("too many files for one ZIP");
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const crc = await blobCrc32(entry.blob, onBytes);
    const size = entry.blob.size;
    const { time, date } = dosDateTime(entry.lastModified);
    const common = [
      [2, 20], // version needed: 2.0
      [2, 0x0800], // flags: the name is UTF-8
      [2, 0], // stored
      [2, time],
      [2, date],
      [4, crc],
      [4, size],
      [4, size],
      [2, name.length],
      [2, 0], // no extra field
    ];
    if (offset + 30 + name.length + size > 0xffffffff) {
      throw new Error("the files come to more than a ZIP can hold (4 GiB): download them one by one");
    }
    parts.push(header(0x04034b50, [], common, [], name), entry.blob);
    // Made on Unix, so that unzip takes the names as UTF-8, not as an MS-DOS
    // code page; each a plain file that its owner may write and all read.
    const madeBy = (3 << 8) | 20;
    const attributes = 0o100644 * 0x10000;
    central.push(header(0x02014b50, [[2, madeBy]], common,
      [[2, 0], [2, 0], [2, 0], [4, attributes], [4, offset]], name));
    offset += 30 + name.length + size;
  }
  const centralSize = central.reduce((sum, part) => sum + part.length, 0);
  const end = header(0x06054b50, [], [
    [2, 0], [2, 0], [2, entries.length], [2, entries.length], [4, centralSize], [4, offset], [2, 0],
  ], [], new Uint8Array(0));
  return new Blob([...parts, ...central, end], { type: "application/zip" });
}

// A signature, then little-endian fields of [size, value], then the name.
function header(signature, before, common, after, name) {
  const fields = [[4, signature], ...before, ...common, ...after];
  const length = fields.reduce((sum, [size]) => sum + size, 0);
  const bytes = new Uint8Array(length + name.length);
  const view = new DataView(bytes.buffer);
  let at = 0;
  for (const [size, value] of fields) {
    if (size === 2) view.setUint16(at, value, true);
    else view.setUint32(at, value >>> 0, true);
    at += size;
  }
  bytes.set(name, at);
  return bytes;
}
