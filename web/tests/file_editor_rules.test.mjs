import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const rules = await loadTs("src/editor/editor_rules.ts");

// Small fixtures: a video with sound, a silent video, an animated GIF, a still image, a WAV.
const base = { name: "x", duration: 0, width: 0, height: 0, audio: false, cursor: 0, status: "Ready", progress: 0, enabled: true };
const video = (format = "mp4", over = {}) => ({
  ...base, id: "v", kind: "video", inputFormat: "MP4", duration: 4, width: 320, height: 240, audio: true, ...over, settings: { format, ...over.settings },
});
const silent = (format = "mp4") => video(format, { audio: false });
const gifClip = (format = "gif") => video(format, { inputFormat: "GIF", audio: false });
const still = (format = "png", over = {}) => ({
  ...base, id: "i", kind: "image", inputFormat: "PNG", width: 64, height: 48, ...over, settings: { format, ...over.settings },
});
const wav = (format = "wav") => ({ ...base, id: "a", kind: "audio", inputFormat: "WAVE", duration: 2, audio: true, settings: { format } });

describe("tool tabs", () => {
  const cases = [
    { name: "still image: Resize, and Background for an image format", item: still(), tabs: ["Resize", "Background"] },
    { name: "still image to a video format: an image clip gets a background too", item: still("mp4"), tabs: ["Resize", "Background"] },
    { name: "audio file", item: wav(), tabs: ["Trim"] },
    { name: "a video saved as WAV offers only Trim", item: video("wav"), tabs: ["Trim"] },
    { name: "video with sound to MP4", item: video(), tabs: ["Trim", "Resize", "Audio"] },
    { name: "silent video has no Audio tab", item: silent("webm"), tabs: ["Trim", "Resize"] },
    { name: "video to GIF: background, no audio", item: video("gif"), tabs: ["Trim", "Resize", "Background"] },
    { name: "video to a still frame", item: video("jpg"), tabs: ["Trim", "Resize", "Background"] },
    { name: "animated GIF to MP4: Trim, Resize and Background", item: gifClip("mp4"), tabs: ["Trim", "Resize", "Background"] },
    { name: "an ordinary video to MP4 has no background", item: silent("mp4"), tabs: ["Trim", "Resize"] },
  ];
  for (const c of cases) test(c.name, () => assert.deepEqual(rules.toolTabsFor(c.item), c.tabs));

  test("the panel shown is the current tab when offered, else the first", () => {
    assert.equal(rules.shownTab("Resize", ["Trim", "Resize"]), "Resize");
    assert.equal(rules.shownTab("Trim", ["Resize", "Background"]), "Resize");
    assert.equal(rules.shownTab("Trim", []), null);
  });
});

describe("resize", () => {
  test("field bounds follow the output format", () => {
    const cases = [
      { item: video("mp4"), width: { min: 2, step: 2, max: 7680 }, height: { min: 2, step: 2, max: 7680 } },
      { item: video("gif"), width: { min: 2, step: 2, max: 640 }, height: { min: 2, step: 2, max: 960 } },
      { item: video("png"), width: { min: 1, step: 1, max: 7680 }, height: { min: 1, step: 1, max: 7680 } },
      { item: still("png"), width: { min: 1, step: 1, max: 16384 }, height: { min: 1, step: 1, max: 16384 } },
      { item: still("jpg"), width: { min: 1, step: 1, max: 16384 }, height: { min: 1, step: 1, max: 16384 } },
      { item: still("webp"), width: { min: 1, step: 1, max: 7680 }, height: { min: 1, step: 1, max: 7680 } },
      { item: still("webm"), width: { min: 2, step: 2, max: 7680 }, height: { min: 2, step: 2, max: 7680 } },
    ];
    for (const c of cases) {
      assert.deepEqual(rules.resizeBounds(c.item), { width: c.width, height: c.height }, `${c.item.kind} to ${c.item.settings.format}`);
    }
  });

  test("a chosen mode starts from the current output size, else the stored numbers", () => {
    const sized = video("mp4", { geometry: { width: 480, height: 360 }, settings: { width: 640 } });
    assert.deepEqual(rules.resizeStart(sized), { width: 480, height: 360 });
    // Settings the engine refuses have no size: the stored width, and height 0 when there is none.
    assert.deepEqual(rules.resizeStart(video("mp4", { settings: { width: 641 } })), { width: 641, height: 0 });
    assert.deepEqual(rules.resizeStart(video("mp4", { settings: { width: 641, height: 99 } })), { width: 641, height: 99 });
  });

  test("height shows the stored number, else the current output height", () => {
    assert.deepEqual(rules.resizeFieldValues(video("mp4", { geometry: { width: 480, height: 360 }, settings: { width: 480 } })), { width: 480, height: 360 });
    assert.deepEqual(rules.resizeFieldValues(video("mp4", { geometry: { width: 480, height: 360 }, settings: { width: 480, height: 200 } })), { width: 480, height: 200 });
  });

  test("mode shown and the explaining line", () => {
    assert.equal(rules.resizeModeOf(video("mp4", { settings: {} })), "width");
    assert.equal(rules.resizeModeOf(video("mp4", { settings: { resizeMode: "original" } })), "original");
    const cases = [
      ["original", "cover", "Original dimensions are kept. Choose width, height, or both to resize."],
      ["width", "cover", "The other dimension follows the original proportions."],
      ["height", "fill", "The other dimension follows the original proportions."],
      ["both", "cover", "Centered crop fills your exact dimensions."],
      ["both", "fill", "Stretch changes the original proportions."],
      ["both", "contain", "Fit preserves proportions and adds padding where needed."],
    ];
    for (const [mode, fit, line] of cases) assert.equal(rules.resizeNote(mode, fit), line, `${mode}/${fit}`);
  });
});

test("audio: the check box and its line", () => {
  const has = "Original audio is preserved unless you choose to remove it.";
  const cases = [
    { name: "video with sound to MP4", item: video("mp4"), disabled: false, note: has },
    { name: "while exporting", item: video("mp4"), exporting: true, disabled: true, note: has },
    { name: "silent video", item: silent("webm"), disabled: true, note: "This file has no audio track." },
    { name: "GIF output", item: video("gif"), disabled: true, note: "This output format has no audio." },
    { name: "image output", item: video("png"), disabled: true, note: "This output format has no audio." },
    { name: "audio-only output", item: video("m4a"), disabled: true, note: has },
    { name: "MP3 output stays changeable", item: video("mp3"), disabled: false, note: has },
  ];
  for (const c of cases) assert.deepEqual(rules.audioTool(c.item, c.exporting ?? false), { disabled: c.disabled, note: c.note }, c.name);
});

test("background: transparency where the format keeps it, defaults by kind, the stored record wins", () => {
  assert.deepEqual(["gif", "png", "webp", "avif", "ico", "jpg", "mp4"].filter(rules.transparencyAllowed), ["gif", "png", "webp", "avif", "ico"]);
  const cases = [
    { name: "still image to PNG", item: still("png"), want: { color: "#ffffff", transparent: true } },
    { name: "still image to JPEG", item: still("jpg"), want: { color: "#ffffff", transparent: false } },
    { name: "still image to MP4", item: still("mp4"), want: { color: "#ffffff", transparent: false } },
    { name: "video to GIF", item: video("gif"), want: { color: "#000000", transparent: false } },
    {
      name: "a stored background",
      item: still("png", { settings: { outputBackground: { color: "#112233", transparent: false } } }),
      want: { color: "#112233", transparent: false },
    },
  ];
  for (const c of cases) assert.deepEqual(rules.backgroundOf(c.item), c.want, c.name);
});

describe("image duration", () => {
  test("an image clip is a still image exported to a video format", () => {
    assert.deepEqual([still("mp4"), still("webm"), still("png"), video("mp4"), gifClip("mp4")].map(rules.isImageClip), [true, true, false, false, false]);
  });

  test("own duration, else the default; the button's text and name", () => {
    assert.equal(rules.imageDuration({}, 1), 1);
    assert.equal(rules.imageDuration({ sequenceSeconds: 2.5 }, 1), 2.5);
    assert.equal(rules.durationText(2.5), "2.50 s");
    assert.equal(rules.durationButtonName("a.png", 1), "Change image duration for a.png: 1.00 second");
    assert.equal(rules.durationButtonName("a.png", 2.5), "Change image duration for a.png: 2.50 seconds");
  });

  test("Save takes a finite number from 0.1 to 10 seconds", () => {
    const cases = [
      ["10", 10],
      ["10.01", null],
      ["0.1", 0.1],
      ["0.09", null],
      ["2.345", 2.345],
      ["", null],
      ["  ", null],
      ["abc", null],
      ["Infinity", null],
    ];
    for (const [typed, want] of cases) assert.equal(rules.durationToSave(typed), want, JSON.stringify(typed));
  });

  test("help text of the default duration", () => {
    assert.equal(rules.defaultDurationHelp(false), "How long each still image plays in its own video. Click its duration to override the default.");
    assert.match(rules.defaultDurationHelp(true), /^How long each still image lasts in the joined sequence\./);
  });
});
