import assert from "node:assert/strict";
import { test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { fieldKeyAction, keyHint, sendTooltip } = await loadTs("src/composer/composer_rules.ts");

const press = (over = {}) => ({ key: "Enter", shiftKey: false, repeat: false, isComposing: false, ...over });

test("Enter sends only on precise pointers, once, and outside text composition", () => {
  const cases = [
    [press(), false, false, "run"],
    [press({ repeat: true }), false, false, "ignore"],
    [press({ shiftKey: true }), false, false, "none"],
    [press({ isComposing: true }), false, false, "none"],
    [press(), true, false, "none"],
    [press({ key: "Escape" }), false, true, "cancel-edit"],
    [press({ key: "Escape" }), false, false, "none"],
    [press({ key: "a" }), false, false, "none"],
  ];
  for (const [event, coarse, revising, expected] of cases) {
    assert.equal(fieldKeyAction(event, coarse, revising), expected, JSON.stringify({ event, coarse, revising }));
  }
});

test("hints follow the pointer", () => {
  assert.equal(keyHint(false), "Press Enter to send or Shift+Enter for a new line.");
  assert.equal(keyHint(true), "Press Return for a new line. Tap the arrow to send.");
  assert.equal(sendTooltip(false), "Run request (Enter)");
  assert.equal(sendTooltip(true), "Run request");
});
