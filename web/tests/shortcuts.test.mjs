import assert from "node:assert/strict";
import { test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { isUndoDeletion, openFilesDecision } = await loadTs("src/workspace/shortcuts.ts");

const key = (over = {}) => ({
  key: "z",
  ctrlKey: true,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  isComposing: false,
  defaultPrevented: false,
  ...over,
});
const state = (over = {}) => ({ pendingDeletions: 1, showFiles: false, addPanelOpen: false, busy: false, ...over });
const focus = (over = {}) => ({ editable: false, insideFieldListOrDialog: false, ...over });

test("Control/Command+Z undoes a deletion only when nothing else should take it", () => {
  const cases = [
    { name: "Control+Z", expect: true },
    { name: "Command+Z", key: { ctrlKey: false, metaKey: true }, expect: true },
    { name: "Control+Z with Caps Lock", key: { key: "Z" }, expect: true },
    { name: "plain Z", key: { ctrlKey: false }, expect: false },
    { name: "with Shift (redo)", key: { shiftKey: true }, expect: false },
    { name: "with Alt", key: { altKey: true }, expect: false },
    { name: "during composition", key: { isComposing: true }, expect: false },
    { name: "already handled", key: { defaultPrevented: true }, expect: false },
    { name: "another key", key: { key: "y" }, expect: false },
    { name: "nothing pending", state: { pendingDeletions: 0 }, expect: false },
    { name: "busy", state: { busy: true }, expect: false },
    { name: "files dialog open", state: { showFiles: true }, expect: false },
    { name: "add panel open", state: { addPanelOpen: true }, expect: false },
    { name: "typing in a field", focus: { editable: true, insideFieldListOrDialog: true }, expect: false },
    { name: "in a selection list or dialog", focus: { insideFieldListOrDialog: true }, expect: false },
    { name: "in contenteditable", focus: { editable: true }, expect: false },
  ];
  for (const c of cases) {
    assert.equal(isUndoDeletion(key(c.key), state(c.state), focus(c.focus)), c.expect, c.name);
  }
});

test("Control/Command+O opens the files dialog, is swallowed while busy and left alone over another dialog", () => {
  const o = (over = {}) => key({ key: "o", ...over });
  const cases = [
    { name: "Control+O", expect: "open" },
    { name: "Command+O", key: { ctrlKey: false, metaKey: true }, expect: "open" },
    { name: "plain O", key: { ctrlKey: false }, expect: "ignore" },
    { name: "with Shift", key: { shiftKey: true }, expect: "ignore" },
    { name: "with Alt", key: { altKey: true }, expect: "ignore" },
    { name: "during composition", key: { isComposing: true }, expect: "ignore" },
    { name: "already handled", key: { defaultPrevented: true }, expect: "ignore" },
    { name: "add panel open", state: { addPanelOpen: true }, expect: "ignore" },
    { name: "a setting dialog open", other: true, expect: "ignore" },
    { name: "a conversion runs", busy: true, expect: "swallow" },
    { name: "the files dialog is open already", state: { showFiles: true }, expect: "swallow" },
  ];
  for (const c of cases) {
    assert.equal(openFilesDecision(o(c.key), state(c.state), c.busy === true, c.other === true), c.expect, c.name);
  }
});
