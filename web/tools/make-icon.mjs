// Draws Corvelo's application icon and encodes it as PNG, with nothing but
// node's zlib: a deep-teal rounded square with a white, softly rounded "play"
// triangle. Shapes are described by signed distance functions, which gives
// exact antialiased edges at any size.
//
//   node web/tools/make-icon.mjs OUT.png
//
// The output depends only on the code below, so the build stays reproducible.

import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { deflateSync } from "node:zlib";

export const ICON_SIZE = 256;

// Colours, as [r, g, b].
const TEAL_TOP = [0x13, 0x78, 0x7e];
const TEAL_BOTTOM = [0x0a, 0x4a, 0x4f];
const WHITE = [0xff, 0xff, 0xff];

function clamp01(v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

/** Signed distance from (px, py) to a rounded box centred at (cx, cy); negative inside. */
function roundedBoxDistance(px, py, cx, cy, halfW, halfH, radius) {
  const qx = Math.abs(px - cx) - (halfW - radius);
  const qy = Math.abs(py - cy) - (halfH - radius);
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  const inside = Math.min(Math.max(qx, qy), 0);
  return outside + inside - radius;
}

/** Signed distance from (px, py) to the triangle a-b-c; negative inside. */
function triangleDistance(px, py, [ax, ay], [bx, by], [cx, cy]) {
  const edges = [
    [ax, ay, bx - ax, by - ay],
    [bx, by, cx - bx, cy - by],
    [cx, cy, ax - cx, ay - cy],
  ];
  // Orientation of the triangle, so "inside" has the same sign for either winding.
  const orientation = Math.sign((bx - ax) * (ay - cy) - (by - ay) * (ax - cx));
  let nearest = Infinity;
  let side = Infinity;
  for (const [ox, oy, ex, ey] of edges) {
    const vx = px - ox;
    const vy = py - oy;
    const t = clamp01((vx * ex + vy * ey) / (ex * ex + ey * ey));
    const dx = vx - ex * t;
    const dy = vy - ey * t;
    nearest = Math.min(nearest, dx * dx + dy * dy);
    side = Math.min(side, orientation * (vx * ey - vy * ex));
  }
  return -Math.sqrt(nearest) * Math.sign(side);
}

/**
 * Draws the icon at `size` × `size` pixels.
 * Returns { width, height, data } with data as straight (not premultiplied) RGBA.
 */
export function drawIcon(size = ICON_SIZE) {
  const data = new Uint8Array(size * size * 4);
  const unit = size / 256; // geometry below is laid out on a 256-pixel grid

  const centre = 128 * unit;
  const half = 120 * unit; // 8 px of margin around the square
  const cornerRadius = 54 * unit;

  // The triangle's centroid sits at the centre of the square; its corners are
  // rounded by growing a smaller triangle by `triangleRounding`.
  const triangleRounding = 9 * unit;
  const a = [105 * unit, 86 * unit];
  const b = [105 * unit, 170 * unit];
  const c = [174 * unit, 128 * unit];

  for (let y = 0; y < size; y++) {
    const py = y + 0.5;
    const t = py / size;
    const teal = TEAL_TOP.map((top, i) => top + (TEAL_BOTTOM[i] - top) * t);
    for (let x = 0; x < size; x++) {
      const px = x + 0.5;
      const squareCover = clamp01(0.5 - roundedBoxDistance(px, py, centre, centre, half, half, cornerRadius));
      if (squareCover === 0) continue; // stays fully transparent
      const markCover = clamp01(0.5 - (triangleDistance(px, py, a, b, c) - triangleRounding));
      const o = (y * size + x) * 4;
      for (let i = 0; i < 3; i++) {
        data[o + i] = Math.round(teal[i] + (WHITE[i] - teal[i]) * markCover);
      }
      data[o + 3] = Math.round(255 * squareCover);
    }
  }
  return { width: size, height: size, data };
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** CRC-32 as PNG uses it (ISO 3309 / ITU-T V.42). */
export function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
  const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
  const out = Buffer.alloc(typed.length + 8);
  out.writeUInt32BE(body.length, 0);
  typed.copy(out, 4);
  out.writeUInt32BE(crc32(typed), typed.length + 4);
  return out;
}

/** Encodes 8-bit RGBA pixels as a PNG file. */
export function encodePng({ width, height, data }) {
  if (data.length !== width * height * 4) {
    throw new Error(`encodePng: expected ${width * height * 4} bytes of RGBA, got ${data.length}`);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // colour type: RGBA
  header[10] = 0; // deflate
  header[11] = 0; // adaptive filtering
  header[12] = 0; // no interlace

  // Each scanline starts with its filter type; 0 (none) keeps this simple and
  // the flat areas compress well regardless.
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (stride + 1)] = 0;
    raw.set(data.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  }

  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** The application icon as PNG bytes. */
export function makeIconPng(size = ICON_SIZE) {
  return encodePng(drawIcon(size));
}

function main(argv) {
  const out = argv[0];
  if (out === undefined || argv.length !== 1) {
    console.error("usage: node make-icon.mjs OUT.png");
    return 2;
  }
  try {
    writeFileSync(out, makeIconPng());
  } catch (error) {
    console.error(`make-icon: could not write ${out}: ${error.message}`);
    return 1;
  }
  return 0;
}

if (process.argv[1] !== undefined && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  process.exitCode = main(process.argv.slice(2));
}
