import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const zp = await loadTs("src/preview/zoom_pan.ts");
const { startPosition, canvasSize } = await loadTs("src/preview/playback.ts");

const close = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 1e-9, `${what}: ${actual} ≠ ${expected}`);

describe("still zoom and pan", () => {
  test("wheel zooms by e^(-0.002 × pixels) within 1–4; lines count 16 pixels and pages the stage height", () => {
    close(zp.wheelZoom(2, zp.wheelPixels(-100, 0, 500)), 2 * Math.exp(0.2), "pixels");
    close(zp.wheelZoom(2, zp.wheelPixels(-3, 1, 500)), 2 * Math.exp(0.002 * 48), "lines");
    close(zp.wheelZoom(1, zp.wheelPixels(-1, 2, 500)), Math.exp(1), "a page");
    assert.equal(zp.wheelZoom(1, 100), 1, "never below fit");
    assert.equal(zp.wheelZoom(3.9, -1000), 4, "never above 4");
  });

  test("pan limit is the largest over the shown pictures and never negative", () => {
    // 400 px wide in a 400 px pane at 2×: 800 displayed, (800 − 400) / 1600 = 0.25.
    const wide = { fitted: { width: 400, height: 100 }, pane: { width: 400, height: 300 } };
    const narrow = { fitted: { width: 200, height: 200 }, pane: { width: 400, height: 300 } };
    const limit = zp.panLimit([wide, narrow], 2);
    close(limit.x, 0.25, "x from the wide picture");
    close(limit.y, (400 - 300) / 800, "y from the tall picture");
    assert.deepEqual(zp.panLimit([narrow], 1), { x: 0, y: 0 });
    assert.deepEqual(zp.clampPan({ x: 0.4, y: -0.4 }, { x: 0.25, y: 0.1 }), { x: 0.25, y: -0.1 });
  });

  test("zooming keeps the picture point under the anchor where it is", () => {
    const fitted = { width: 400, height: 200 };
    const anchor = { x: 100, y: -50 }; // pixels from the pane's centre
    const pan = { x: 0.05, y: 0 };
    const pointUnder = (p, zoom) => ({ x: anchor.x / (fitted.width * zoom) - p.x, y: anchor.y / (fitted.height * zoom) - p.y });
    const before = pointUnder(pan, 1.5);
    const next = zp.anchoredPan(pan, fitted, 1.5, 3, anchor);
    const after = pointUnder(next, 3);
    close(after.x, before.x, "x");
    close(after.y, before.y, "y");
    assert.deepEqual(zp.anchoredPan(pan, fitted, 2, 1, anchor), zp.NO_PAN, "fit resets the pan");
  });

  test("arrow keys pan by 32 displayed pixels; Left and Up show more of the left and top", () => {
    const fitted = { width: 320, height: 160 };
    const cases = [
      ["ArrowLeft", { x: 32 / 640, y: 0 }],
      ["ArrowRight", { x: -32 / 640, y: 0 }],
      ["ArrowUp", { x: 0, y: 32 / 320 }],
      ["ArrowDown", { x: 0, y: -32 / 320 }],
    ];
    for (const [key, expected] of cases) {
      const moved = zp.keyedPan(zp.NO_PAN, fitted, 2, key);
      close(moved.x, expected.x, `${key} x`);
      close(moved.y, expected.y, `${key} y`);
    }
    assert.equal(zp.keyedPan(zp.NO_PAN, fitted, 2, "Enter"), null);
  });

  test("the transform zooms about the centre and then moves by the pan", () => {
    assert.equal(zp.stillTransform(1, zp.NO_PAN), undefined);
    assert.equal(zp.stillTransform(2, { x: 0.25, y: -0.1 }), "scale(2) translate(25%, -10%)");
  });
});

describe("playback", () => {
  test("starts from the section start when the cursor is at its end, else at the cursor kept inside", () => {
    const cases = [
      [9.95, 2, 10, 2],
      [9.9, 2, 10, 2],
      [5, 2, 10, 5],
      [1, 2, 10, 2],
      [9.89, 2, 10, 9.89],
    ];
    for (const [cursor, start, end, expected] of cases) assert.equal(startPosition(cursor, start, end), expected, `cursor ${cursor}`);
  });

  test("canvases are at most 1280 pixels wide with proportional height", () => {
    assert.deepEqual(canvasSize(1920, 1080), { width: 1280, height: 720 });
    assert.deepEqual(canvasSize(640, 360), { width: 640, height: 360 });
    assert.deepEqual(canvasSize(0, 0), { width: 0, height: 0 });
  });
});
