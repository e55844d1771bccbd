import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const rules = await loadTs("src/workspace/rules.ts");
const { isNearBottom, placeStyle } = await loadTs("src/log/log_scroll.ts");
const { visibleScenarios } = await loadTs("src/empty/scenarios.ts");

function item(over = {}) {
  return {
    id: "a",
    name: "clip.mp4",
    kind: "video",
    inputFormat: "MP4",
    duration: 0,
    width: 0,
    height: 0,
    audio: false,
    analyticsSource: "user",
    fileSize: 1000,
    settings: {},
    cursor: 0,
    status: "Ready",
    progress: 0,
    enabled: true,
    ...over,
  };
}

function snapshot(over = {}) {
  return {
    version: 1,
    view: "empty",
    items: [],
    selected: [],
    editing: null,
    currentItem: null,
    batchView: false,
    inScope: [],
    batchSession: false,
    busy: false,
    activity: [],
    ...over,
  };
}

describe("header", () => {
  const cases = [
    { name: "empty workspace has none", s: {}, expect: null },
    { name: "no file chosen has none", s: { view: "noFile", items: [item()] }, expect: null },
    {
      name: "single enabled file outside a batch: the back button views the files",
      s: { view: "fileEditor", currentItem: "a" },
      expect: { heading: "File Editor", back: { label: "View files", disabled: false } },
    },
    {
      name: "a file opened for editing goes back to the batch",
      s: { view: "fileEditor", currentItem: "a", editing: "a" },
      expect: { heading: "File Editor", back: { label: "Back to batch", disabled: false } },
    },
    {
      name: "current file inside a batch session goes back to the batch, disabled while busy",
      s: { view: "fileEditor", currentItem: "a", batchSession: true, busy: true },
      expect: { heading: "File Editor", back: { label: "Back to batch", disabled: true } },
    },
    {
      name: "batch view has only its heading",
      s: { view: "batchEditor", batchView: true, batchSession: true },
      expect: { heading: "Batch Editor", back: null },
    },
  ];
  for (const { name, s, expect } of cases) {
    test(name, () => assert.deepEqual(rules.headerModel(snapshot(s)), expect));
  }
});

test("queue count names the kind only when all files share it", () => {
  const cases = [
    [[], "0 Files"],
    [[item()], "1 Video File"],
    [[item(), item(), item()], "3 Video Files"],
    [[item({ kind: "audio" }), item({ kind: "audio" })], "2 Audio Files"],
    [[item({ kind: "image" })], "1 Image File"],
    [[item(), item({ kind: "image" })], "2 Files"],
  ];
  for (const [items, expect] of cases) assert.equal(rules.queueCountText(items), expect);
});

test("durations read minutes and zero-padded tenths of seconds", () => {
  const cases = [
    [65.3, "1:05.3"],
    [5, "0:05.0"],
    [0.04, "0:00.0"],
    [59.96, "1:00.0"], // rounding carries into the minutes instead of showing 0:60.0
    [600, "10:00.0"],
    [3599.94, "59:59.9"],
  ];
  for (const [seconds, expect] of cases) assert.equal(rules.formatDuration(seconds), expect, `${seconds} s`);
});

test("collapsed lines: format or kind, duration when there is one, and whether the file is left out", () => {
  assert.equal(rules.collapsedDetail(item({ duration: 65.3 })), "MP4 · 1:05.3");
  assert.equal(rules.collapsedDetail(item({ kind: "image", inputFormat: "PNG" })), "PNG");
  assert.equal(rules.collapsedDetail(item({ inputFormat: "", kind: "audio", duration: 2 })), "audio · 0:02.0");
  assert.equal(rules.collapsedDetail(item({ enabled: false, duration: 3 })), "MP4 · 0:03.0 · Disabled");
});

test("row status line", () => {
  const cases = [
    { over: {}, expect: null },
    { over: { enabled: false }, expect: { text: "Not selected", error: false } },
    // A disabled row says so even when its last run failed, still in the error style.
    { over: { enabled: false, error: "Boom." }, expect: { text: "Not selected", error: true } },
    { over: { status: "Failed", error: "Choose a finite media file." }, expect: { text: "Choose a finite media file.", error: true } },
    { over: { status: "Exporting", progress: 0.426 }, expect: { text: "Exporting 42%", error: false } },
    { over: { status: "Exporting", progress: 0.999 }, expect: { text: "Exporting 99%", error: false } },
    { over: { status: "Queued" }, expect: { text: "Queued", error: false } },
    { over: { status: "Complete" }, expect: { text: "Complete", error: false } },
    { over: { status: "Ready", error: "Old failure." }, expect: { text: "Old failure.", error: true } },
    // A cancelled conversion keeps the cancellation's own words as its error; the row says "Cancelled", plainly.
    { over: { status: "Cancelled", error: "Conversion has been canceled." }, expect: { text: "Cancelled", error: false } },
    { over: { status: "Cancelled", error: "Cancelled" }, expect: { text: "Cancelled", error: false } },
    { over: { status: "Cancelled", error: "Cancelled", enabled: false }, expect: { text: "Not selected", error: false } },
  ];
  for (const { over, expect } of cases) assert.deepEqual(rules.statusLine(item(over)), expect, JSON.stringify(over));
});

test("File Editor status line and error line: no enabling, a cancelled item is never an error", () => {
  const cases = [
    { over: {}, line: null, error: null },
    // The editor shows its file whether or not it takes part in the batch.
    { over: { enabled: false }, line: null, error: null },
    { over: { status: "Exporting", progress: 0.5 }, line: { text: "Exporting 50%", error: false }, error: null },
    { over: { status: "Failed", error: "Error: Width must be even." }, line: { text: "Error: Width must be even.", error: true }, error: "Error: Width must be even." },
    { over: { status: "Cancelled", error: "Conversion has been canceled." }, line: { text: "Cancelled", error: false }, error: null },
    { over: { status: "Complete" }, line: { text: "Complete", error: false }, error: null },
  ];
  for (const { over, line, error } of cases) {
    assert.deepEqual(rules.editorStatusLine(item(over)), line, JSON.stringify(over));
    assert.equal(rules.shownError(item(over)), error, JSON.stringify(over));
  }
});

test("after a row is deleted the focus goes to the next row, else the previous, else nowhere", () => {
  const rows = [{ id: "a" }, { id: "b" }, { id: "c" }];
  assert.equal(rules.focusAfterDeletion(rows, "b"), "c");
  assert.equal(rules.focusAfterDeletion(rows, "a"), "b");
  assert.equal(rules.focusAfterDeletion(rows, "c"), "b");
  assert.equal(rules.focusAfterDeletion([{ id: "a" }], "a"), null);
  assert.equal(rules.focusAfterDeletion(rows, "gone"), null);
});

test("the processing log shows with files or entries, and counts its entries", () => {
  assert.equal(rules.showsLog(snapshot()), false);
  assert.equal(rules.showsLog(snapshot({ items: [item()] })), true);
  assert.equal(rules.showsLog(snapshot({ activity: [{ id: 1, time: "", place: "On device", detail: "" }] })), true);
  assert.equal(rules.logSummary(0), "Processing log");
  assert.equal(rules.logSummary(100), "Processing log (100)");
});

test("the log follows new entries only from within 4 pixels of its bottom", () => {
  // scrollHeight 500, clientHeight 200: the bottom is scrollTop 300.
  assert.equal(isNearBottom(300, 200, 500), true);
  assert.equal(isNearBottom(296, 200, 500), true);
  assert.equal(isNearBottom(295, 200, 500), false);
  assert.equal(isNearBottom(0, 200, 150), true); // nothing to scroll
  assert.deepEqual(["On device", "Harrowmere server", "AI API"].map(placeStyle), ["device", "server", "provider"]);
});

test("sample workflows: the three assistant workflows first, the other twelve behind the toggle", () => {
  assert.deepEqual(visibleScenarios(false).map((s) => s.id), ["ai-optimize", "ai-sunset", "ai-batch-sunset"]);
  const all = visibleScenarios(true).map((s) => s.id);
  assert.equal(all.length, 15);
  assert.equal(new Set(all).size, 15);
  assert.deepEqual(all.slice(3, 6), ["catalog", "square", "images-gif"]);
});
