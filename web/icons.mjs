// The site's icons, drawn from one plan: nine rooms in a grid of three by
// three, the middle one (where the game starts) lit. Writes icon.svg,
// icon-192.png and icon-512.png into the directory given; with --ico, the
// Windows program's icon into the file given instead.
//
//   node web/icons.mjs build-web/site
//   node web/icons.mjs --ico build-win/packaging/ninerooms.ico
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const size = 512;
const background = [0x11, 0x11, 0x11];
const room = [0x55, 0x44, 0x22];
const lit = [0xff, 0xcc, 0x66];
const margin = 64;
const gap = 24;
const side = (size - 2 * margin - 2 * gap) / 3;

const rooms = [];
for (let row = 0; row < 3; row++) {
  for (let column = 0; column < 3; column++) {
    rooms.push({ x: margin + column * (side + gap), y: margin + row * (side + gap), colour: row === 1 && column === 1 ? lit : room });
  }
}

const hex = (colour) => `#${colour.map((value) => value.toString(16).padStart(2, "0")).join("")}`;

function svg() {
  const squares = rooms.map(({ x, y, colour }) => `<rect x="${x}" y="${y}" width="${side}" height="${side}" rx="12" fill="${hex(colour)}"/>`);
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${size} ${size}">`,
    `<rect width="${size}" height="${size}" fill="${hex(background)}"/>`,
    ...squares,
    "</svg>",
    "",
  ].join("\n");
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// The colour of pixel (x, y) of the plan at `pixels` a side (the corners square).
function colourAt(pixels, x, y) {
  const scale = pixels / size;
  const inside = rooms.find(
    (r) => x >= r.x * scale && x < (r.x + side) * scale && y >= r.y * scale && y < (r.y + side) * scale,
  );
  return inside ? inside.colour : background;
}

// The same plan at `pixels` a side, as an RGB PNG.
function png(pixels) {
  const rows = Buffer.alloc(pixels * (1 + 3 * pixels));
  for (let y = 0; y < pixels; y++) {
    const start = y * (1 + 3 * pixels);
    for (let x = 0; x < pixels; x++) {
      rows.set(colourAt(pixels, x, y), start + 1 + 3 * x);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(pixels, 0);
  header.writeUInt32BE(pixels, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// The plan at `pixels` a side as an icon image: a 32-bit bitmap, rows from
// the bottom up, with its (empty: every pixel opaque) mask, as every
// Windows reads it.
function bitmap(pixels) {
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(pixels, 4);
  header.writeInt32LE(2 * pixels, 8); // the image and its mask
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  const colours = Buffer.alloc(4 * pixels * pixels);
  for (let y = 0; y < pixels; y++) {
    for (let x = 0; x < pixels; x++) {
      const [r, g, b] = colourAt(pixels, x, y);
      colours.set([b, g, r, 0xff], 4 * ((pixels - 1 - y) * pixels + x));
    }
  }
  const maskRow = Math.ceil(pixels / 32) * 4;
  header.writeUInt32LE(colours.length + maskRow * pixels, 20);
  return Buffer.concat([header, colours, Buffer.alloc(maskRow * pixels)]);
}

// A .ico of the usual sizes: bitmaps, and the largest as a PNG, which
// Windows takes from Vista on.
function ico() {
  const images = [16, 24, 32, 48, 64].map((pixels) => ({ pixels, bits: 32, data: bitmap(pixels) }));
  images.push({ pixels: 256, bits: 24, data: png(256) });
  const directory = Buffer.alloc(6 + 16 * images.length);
  directory.writeUInt16LE(1, 2); // an icon
  directory.writeUInt16LE(images.length, 4);
  let offset = directory.length;
  images.forEach(({ pixels, bits, data }, i) => {
    const entry = 6 + 16 * i;
    directory.writeUInt8(pixels % 256, entry); // 0 is 256
    directory.writeUInt8(pixels % 256, entry + 1);
    directory.writeUInt16LE(1, entry + 4); // planes
    directory.writeUInt16LE(bits, entry + 6);
    directory.writeUInt32LE(data.length, entry + 8);
    directory.writeUInt32LE(offset, entry + 12);
    offset += data.length;
  });
  return Buffer.concat([directory, ...images.map(({ data }) => data)]);
}

if (process.argv[2] === "--ico" && process.argv[3]) {
  fs.mkdirSync(path.dirname(process.argv[3]), { recursive: true });
  fs.writeFileSync(process.argv[3], ico());
  process.exit(0);
}
const out = process.argv[2];
if (!out || out.startsWith("-")) {
  console.error("usage: node icons.mjs DIRECTORY | node icons.mjs --ico FILE");
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });
fs.writeFileSync(path.join(out, "icon.svg"), svg());
fs.writeFileSync(path.join(out, "icon-192.png"), png(192));
fs.writeFileSync(path.join(out, "icon-512.png"), png(512));
