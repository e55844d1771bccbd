import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const sum = await loadTs("src/settings/summaries.ts");
const rules = await loadTs("src/save/save_rules.ts");
const { readStoredPattern } = await loadTs("src/naming/default_pattern.ts");

const clip = (over = {}) => ({
  id: "v", kind: "video", inputFormat: "MP4", duration: 10, width: 1920, height: 1080, audio: true, cursor: 2.5,
  frameRate: 25, settings: { format: "png", start: 0, end: 10 }, ...over,
});

describe("source summaries", () => {
  const cases = [
    { items: [clip({ audioBitrate: 128000 }), clip({ audioBitrate: 128000 })], fact: "audioBitrate", unit: " kb/s", div: 1000, want: "Original · 128 kb/s" },
    { items: [clip({ audioBitrate: 96123 })], fact: "audioBitrate", unit: " kb/s", div: 1000, want: "Original · 96.12 kb/s" },
    { items: [clip({ frameRate: 29.97 }), clip({ frameRate: 25 })], fact: "frameRate", unit: " fps", want: "Original · varies by file" },
    { items: [clip({ audioRate: 48000 }), clip()], fact: "audioRate", unit: " Hz", want: "Original · unavailable" },
  ];
  for (const c of cases) test(c.want, () => assert.equal(sum.sourceValueLabel(c.items, c.fact, c.unit, c.div), c.want));

  test("channels", () => {
    assert.equal(sum.channelSummary([clip({ audioChannels: 1 })]), "Original · Mono (1 channel)");
    assert.equal(sum.channelSummary([clip({ audioChannels: 2 })]), "Original · Stereo (2 channels)");
    assert.equal(sum.channelSummary([clip({ audioChannels: 6 })]), "Original · 6 channels");
    assert.equal(sum.channelSummary([clip({ audioChannels: 6 }), clip({ audioChannels: 2 })]), "Original · varies by file");
  });
});

describe("frame choice", () => {
  const cases = [
    { name: "preview uses the cursor", items: [clip()], want: "2.50 s" },
    { name: "a typed time", items: [clip({ settings: { framePosition: "time", frameTime: 1.234 } })], want: "1.23 s" },
    { name: "frame number over the frame rate", items: [clip({ settings: { framePosition: "number", frameNumber: 50 } })], want: "2.00 s" },
    { name: "frame number without a frame rate", items: [clip({ frameRate: undefined, settings: { framePosition: "number", frameNumber: 5 } })], want: "Choose a valid position" },
    { name: "a time past the end", items: [clip({ settings: { framePosition: "time", frameTime: 10 } })], want: "Choose a valid position" },
    { name: "files at different times", items: [clip(), clip({ cursor: 1 })], want: "varies by file" },
  ];
  for (const c of cases) test(c.name, () => assert.equal(sum.exportTimeText(c.items), c.want));

  const counts = [
    { settings: { start: 0, end: 10 }, want: 10 },
    { settings: { start: 0, end: 3, sequenceFps: 2 }, want: 6 },
    { settings: { start: 1, end: 2.05, sequenceFps: 1 }, want: 2 },
    { settings: { start: 0, end: 10, sequenceFps: 7 }, want: null }, // 70 frames
    { settings: { start: 0, end: 10, sequenceFps: 0.05 }, want: null },
    { settings: { start: 4, end: 4 }, want: null },
  ];
  for (const c of counts) {
    test(`sequence of ${JSON.stringify(c.settings)}`, () => assert.equal(sum.sequenceFrameCount(clip({ settings: c.settings })), c.want));
  }
});

describe("output size for the resize fields", () => {
  const cases = [
    { name: "width mode follows the proportions", settings: { format: "mp4", resizeMode: "width", width: 1280 }, want: { width: 1280, height: 720 } },
    { name: "absent mode counts as width", settings: { format: "png", width: 640 }, want: { width: 640, height: 360 } },
    { name: "no upscale caps the width", settings: { format: "mp4", resizeMode: "width", width: 4000, preventUpscale: true }, want: { width: 1920, height: 1080 } },
    { name: "height mode, even for video", settings: { format: "mp4", resizeMode: "height", width: 0, height: 101 }, want: { width: 180, height: 101 } },
    { name: "original keeps the source", settings: { format: "webm", resizeMode: "original", width: 640 }, want: { width: 1920, height: 1080 } },
    { name: "both as given", settings: { format: "png", resizeMode: "both", width: 300, height: 200 }, want: { width: 300, height: 200 } },
    { name: "icon: the largest size", settings: { format: "ico", iconSizes: [16, 64] }, want: { width: 64, height: 64 } },
    { name: "unknown mode falls back to the fields", settings: { format: "png", resizeMode: "odd", width: 30 }, want: { width: 30, height: 0 } },
  ];
  for (const c of cases) test(c.name, () => assert.deepEqual(sum.outputSize(clip({ settings: c.settings })), c.want));
});

describe("small settings rules", () => {
  test("GIF frame rate only for whole numbers 1–30", () => {
    assert.equal(sum.gifFrameRate({}), 10);
    assert.equal(sum.gifFrameRate({ gifFps: 30 }), 30);
    assert.equal(sum.gifFrameRate({ gifFps: 12.5 }), null);
    assert.equal(sum.gifFrameRate({ gifFps: 31 }), null);
  });

  test("icon sizes stay sorted and unique", () => {
    assert.deepEqual(sum.toggledIconSizes([16, 256], 48, true), [16, 48, 256]);
    assert.deepEqual(sum.toggledIconSizes([16, 48], 48, true), [16, 48]);
    assert.deepEqual(sum.toggledIconSizes([16, 48], 16, false), [48]);
  });

  test("an absent colour edit has its defaults; a partial one keeps its fields", () => {
    assert.deepEqual(sum.colorEditOf({}), { mode: "none", source: "#ffffff", replacement: "#000000", tolerance: 8, feather: 0 });
    assert.equal(sum.colorEditOf({ colorEdit: { mode: "replace", tolerance: 40 } }).tolerance, 40);
  });
});

describe("save panel", () => {
  const snap = (over = {}) => ({
    exportLabel: "Export 2 files", canExport: true, exporting: false, adding: false, exportList: ["a", "b"],
    save: { saveButtonLabel: "Download completed exports (ZIP)", canSave: true }, ...over,
  });

  test("export button: the core's rule, and a browser upload blocks it", () => {
    assert.deepEqual(rules.exportButton(snap(), false), { label: "Export 2 files", enabled: true });
    assert.equal(rules.exportButton(snap(), true).enabled, false);
    assert.equal(rules.exportButton(snap({ canExport: false }), false).enabled, false);
  });

  test("save button shows once a current item has an output", () => {
    assert.equal(rules.saveButton(snap(), [{ id: "a" }]), null);
    assert.deepEqual(rules.saveButton(snap(), [{ id: "a", result: {} }]), { label: "Download completed exports (ZIP)", enabled: true });
    assert.equal(rules.saveButton(snap({ exporting: true, save: { saveButtonLabel: "x", canSave: false } }), [{ result: {} }]).enabled, false);
  });

  test("save panel placement: floats while export is usable or running, unless docked", () => {
    const dock = { label: "Dock save panel", title: "Keep below the editor panels" };
    const float = { label: "Float save panel", title: "Float while scrolling" };
    const cases = [
      { name: "export usable", s: {}, want: { floats: true, toggle: dock } },
      { name: "nothing to export: stays put, no toggle", s: { canExport: false }, want: { floats: false, toggle: null } },
      { name: "a browser upload blocks export", s: {}, uploading: true, want: { floats: false, toggle: null } },
      { name: "a run keeps it floating", s: { canExport: false, exporting: true }, want: { floats: true, toggle: dock } },
      { name: "docked: below the editors, the toggle floats it again", s: { saveDocked: true }, want: { floats: false, toggle: float } },
      { name: "docked with nothing to export still offers the toggle", s: { saveDocked: true, canExport: false }, want: { floats: false, toggle: float } },
    ];
    for (const c of cases) assert.deepEqual(rules.savePlacement(snap({ saveDocked: false, ...c.s }), c.uploading ?? false), c.want, c.name);
  });

  test("download choice names one file or a ZIP", () => {
    assert.equal(rules.downloadChoiceText(snap({ exportList: ["a"] })), "Download file");
    assert.equal(rules.downloadChoiceText(snap()), "Download a ZIP");
  });

  test("each offered download starts once", () => {
    const offered = [{ id: 1, url: "/blob/a?download=a.png", name: "a.png" }, { id: 2, url: "/blob/b", name: "b.png" }];
    assert.deepEqual(rules.downloadsToStart(offered, new Set([1])).map((d) => d.id), [2]);
  });

  test("rename field starts without the extension", () => {
    assert.equal(rules.withoutExtension("Holiday.final-corvelo.mp4"), "Holiday.final-corvelo");
    assert.equal(rules.withoutExtension("clip (2).mp4"), "clip (2)");
    assert.equal(rules.withoutExtension("noext"), "noext");
  });
});

test("stored default pattern: read once, null when absent or unreadable", () => {
  const storage = (value) => () => ({ getItem: (key) => (key === "corvelo.default-filename-pattern" ? value : "wrong") });
  assert.equal(readStoredPattern(storage("{index}_{name}")), "{index}_{name}");
  assert.equal(readStoredPattern(storage(null)), null);
  assert.equal(readStoredPattern(() => { throw new Error("denied"); }), null);
  assert.equal(readStoredPattern(() => null), null);
});
