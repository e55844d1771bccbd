import assert from "node:assert/strict";
import { test } from "node:test";
import { inflateSync } from "node:zlib";
import { makeIconPng } from "../tools/make-icon.mjs";

/** Splits a PNG into its chunks, checking the signature. */
function chunks(png) {
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "PNG signature");
  const out = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    out.push({
      type: png.toString("latin1", at + 4, at + 8),
      body: png.subarray(at + 8, at + 8 + length),
      raw: png.subarray(at, at + 12 + length),
    });
    at += 12 + length;
  }
  return out;
}

test("the icon is a valid 256×256 RGBA PNG with transparent corners, teal body and white mark", () => {
  const png = makeIconPng();
  const parts = chunks(png);
  assert.deepEqual(parts.map((c) => c.type), ["IHDR", "IDAT", "IEND"]);
  // An empty IEND chunk always ends with the same CRC; a wrong CRC routine shows here.
  assert.equal(parts[2].raw.toString("hex"), "0000000049454e44ae426082", "IEND chunk (and so the CRC)");

  const ihdr = parts[0].body;
  assert.deepEqual(
    [ihdr.readUInt32BE(0), ihdr.readUInt32BE(4), ...ihdr.subarray(8)],
    [256, 256, 8, 6, 0, 0, 0],
    "width, height, bit depth, colour type, compression, filter, interlace",
  );

  const raw = inflateSync(parts[1].body);
  const stride = 1 + 256 * 4;
  assert.equal(raw.length, 256 * stride, "one filter byte plus 256 RGBA pixels per row");
  const pixel = (x, y) => {
    assert.equal(raw[y * stride], 0, `row ${y} should use filter type 0`);
    const o = y * stride + 1 + x * 4;
    return [...raw.subarray(o, o + 4)];
  };

  assert.equal(pixel(0, 0)[3], 0, "the corner outside the rounded square is transparent");
  assert.equal(pixel(12, 12)[3], 0, "the rounded corner is cut away");
  assert.deepEqual(pixel(135, 128), [255, 255, 255, 255], "the mark in the middle is opaque white");
  const [r, g, b, a] = pixel(40, 128);
  assert.ok(a === 255 && g > r + 40 && b > r + 40 && g < 160, `the body is opaque deep teal, got ${[r, g, b, a]}`);

  // Antialiasing: where the diagonal crosses the rounded corner, pixels are partly covered.
  const diagonal = Array.from({ length: 40 }, (_, i) => pixel(i, i)[3]);
  assert.ok(diagonal.some((alpha) => alpha > 0 && alpha < 255), `no soft edge on the corner: ${diagonal}`);
  assert.deepEqual(makeIconPng(), png, "drawing twice gives identical bytes");
});
