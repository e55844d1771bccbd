import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const menu = await loadTs("src/menu/menu_logic.ts");
const { dragTarget, edgeScroll } = await loadTs("src/queue/drag_rule.ts");

describe("menu placement", () => {
  const base = { width: 200, height: 120, viewportWidth: 1000, viewportHeight: 700 };
  const cases = [
    { name: "at a pointer: top left corner at the point", p: { x: 300, y: 200, hasTrigger: false }, expect: { left: 300, top: 200 } },
    { name: "from a button: right edge at the button's", p: { x: 300, y: 200, hasTrigger: true }, expect: { left: 100, top: 200 } },
    { name: "near the right edge: shifted to stay 6 px inside", p: { x: 950, y: 200, hasTrigger: false }, expect: { left: 794, top: 200 } },
    { name: "near the bottom: lifted", p: { x: 300, y: 650, hasTrigger: false }, expect: { left: 300, top: 574 } },
    { name: "button near the left edge", p: { x: 120, y: 10, hasTrigger: true }, expect: { left: 6, top: 10 } },
    { name: "window smaller than the menu: top left wins", p: { x: 50, y: 50, hasTrigger: false, viewportWidth: 150, viewportHeight: 100 }, expect: { left: 6, top: 6 } },
  ];
  for (const { name, p, expect } of cases) test(name, () => assert.deepEqual(menu.placeMenu({ ...base, ...p }), expect));
});

test("menu keys move between usable entries and wrap around", () => {
  const disabled = [true, false, true, false, false];
  assert.equal(menu.firstUsable(disabled), 1);
  assert.equal(menu.lastUsable(disabled), 4);
  assert.equal(menu.stepUsable(disabled, 1, 1), 3); // skips the disabled entry
  assert.equal(menu.stepUsable(disabled, 4, 1), 1); // wraps past the disabled first entry
  assert.equal(menu.stepUsable(disabled, 1, -1), 4); // Arrow Up on the first usable goes to the last
  assert.equal(menu.stepUsable([true, true], 0, 1), -1);
  assert.equal(menu.firstUsable([]), -1);
});

describe("row drag", () => {
  // Five rows of 50 px with 10 px gaps.
  const rows = ["a", "b", "c", "d", "e"].map((id, i) => ({ id, top: i * 60, bottom: i * 60 + 50 }));

  test("the second of five moves down past the third only once the pointer reaches its middle", () => {
    assert.equal(dragTarget(rows, "b", 70), null); // in the third row, above its middle
    assert.equal(dragTarget(rows, "b", 144), null);
    assert.equal(dragTarget(rows, "b", 145), "c");
    assert.equal(dragTarget(rows, "b", 170), "c");
  });

  test("moving up passes a row at or above its middle", () => {
    assert.equal(dragTarget(rows, "d", 100), null);
    assert.equal(dragTarget(rows, "d", 85), "b");
    assert.equal(dragTarget(rows, "d", 40), null); // in the first row, below its middle
    assert.equal(dragTarget(rows, "d", 25), "a");
  });

  test("the dragged row, the gaps and the space outside trade with nobody", () => {
    assert.equal(dragTarget(rows, "b", 80), null); // over itself
    assert.equal(dragTarget(rows, "b", 55), null); // gap
    assert.equal(dragTarget(rows, "b", 900), null);
    assert.equal(dragTarget(rows, "zz", 145), null);
  });

  test("the page scrolls by 18 px within 60 px of the window's edges", () => {
    assert.deepEqual([30, 59, 60, 400, 640, 641, 690].map((y) => edgeScroll(y, 700)), [-18, -18, 0, 0, 0, 18, 18]);
  });
});
