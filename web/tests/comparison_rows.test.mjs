import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { comparisonRowsText } = await loadTs("src/preview/comparison_rules.ts");

const video = (over = {}) => ({
  name: "clip.mov",
  kind: "video",
  inputFormat: "mov",
  fileSize: 2 * 1048576,
  width: 1920,
  height: 1080,
  duration: 12,
  audio: true,
  audioChannels: 2,
  geometry: { width: 1280, height: 720 },
  estimate: { low: 900_000, high: 1_100_000, method: "" },
  ...over,
  settings: { format: "mp4", start: 0, end: 12, ...(over.settings ?? {}) },
});

/** A cell as text with its changed parts in [brackets]. */
const cell = (parts) => parts.map((p) => (p.changed ? `[${p.text}]` : p.text)).join("");
const tips = (parts) => parts.filter((p) => p.changed).map((p) => p.changed);

describe("comparison rows", () => {
  test("type and size: format change, sequence, pending, exported and estimated sizes", () => {
    const cases = [
      [video(), "MOV · 2.00 MB", "[MP4] · [≈ 976.6 KB]", ["Changed from MOV", "Estimated size differs from original"]],
      [video({ estimate: undefined }), "MOV · 2.00 MB", "[MP4] · Size pending", ["Changed from MOV"]],
      [video({ result: { url: "", mimeType: "", bytes: 2 * 1048576 } }), "MOV · 2.00 MB", "[MP4] · 2.00 MB", ["Changed from MOV"]],
      [video({ inputFormat: "", name: "photo.JPEG", kind: "image", duration: 0, settings: { format: "jpg" } }), "JPEG · 2.00 MB", "JPG · [≈ 976.6 KB]", ["Estimated size differs from original"]],
      [video({ inputFormat: "", name: "noext", fileSize: 0 }), "Unknown · Size unavailable", "[MP4] · [≈ 976.6 KB]", ["Changed from Unknown", "Estimated size differs from original"]],
      [video({ inputFormat: "mp4", settings: { format: "png", imageMode: "sequence" } }), "MP4 · 2.00 MB", "[PNG sequence (ZIP)] · [≈ 976.6 KB]", ["Changed from MP4", "Estimated size differs from original"]],
    ];
    for (const [item, source, output, tooltips] of cases) {
      const row = comparisonRowsText(item).typeAndSize;
      assert.equal(row.source, source, item.name);
      assert.equal(cell(row.output), output, item.name);
      assert.deepEqual(tips(row.output), tooltips, item.name);
    }
  });

  test("picture and time: output size, trim length and their tooltips", () => {
    const cases = [
      [video(), "1920 × 1080 · 12.00 s", "[1280 × 720] · 12.00 s", ["Original: 1920 × 1080"]],
      [video({ geometry: { width: 1920, height: 1080 }, settings: { start: 2, end: 7.5 } }), "1920 × 1080 · 12.00 s", "1920 × 1080 · [5.50 s]", ["Original duration: 12.00 s"]],
      [video({ geometry: undefined }), "1920 × 1080 · 12.00 s", "[Check dimensions] · 12.00 s", ["Original: 1920 × 1080"]],
      [video({ settings: { format: "mp3" } }), "1920 × 1080 · 12.00 s", "[Audio only] · 12.00 s", ["Original: 1920 × 1080"]],
      [video({ kind: "audio", width: 0, height: 0, settings: { format: "mp3" } }), "Audio · 12.00 s", "Audio only · 12.00 s", []],
      [video({ settings: { format: "jpg" } }), "1920 × 1080 · 12.00 s", "[1280 × 720]", ["Original: 1920 × 1080"]],
    ];
    for (const [item, source, output, tooltips] of cases) {
      const row = comparisonRowsText(item).pictureAndTime;
      assert.equal(row.source, source);
      assert.equal(cell(row.output), output);
      assert.deepEqual(tips(row.output), tooltips);
    }
    const still = comparisonRowsText(video({ kind: "image", duration: 0, audio: false, settings: { format: "mp4" } }));
    assert.equal(still.durationButton, true, "a still shown as video offers its duration button");
  });

  test("sound: channels, muting, GIF and picture outputs, still images", () => {
    const cases = [
      [video(), "Stereo audio", "Stereo audio", []],
      [video({ audioChannels: 1, settings: { audioChannels: 2 } }), "Mono audio", "[Stereo audio]", ["Original: Mono audio"]],
      [video({ audioChannels: 6 }), "6-channel audio", "6-channel audio", []],
      [video({ audioChannels: undefined }), "With audio", "With audio", []],
      [video({ settings: { mute: true } }), "Stereo audio", "[No audio]", ["Original: Stereo audio"]],
      [video({ settings: { format: "gif" } }), "Stereo audio", "[No audio]", ["Original: Stereo audio"]],
      [video({ audio: false, audioChannels: undefined }), "No audio", "", []],
      [video({ settings: { layers: [{ kind: "audio", enabled: true }] } }), "Stereo audio", "[Replacement / mixed audio]", ["Original: Stereo audio"]],
    ];
    for (const [item, source, output, tooltips] of cases) {
      const row = comparisonRowsText(item).audio;
      assert.equal(row.source, source, JSON.stringify(item.settings));
      assert.equal(cell(row.output), output, JSON.stringify(item.settings));
      assert.deepEqual(tips(row.output), tooltips);
    }
    assert.equal(comparisonRowsText(video({ kind: "image", audio: false, duration: 0, settings: { format: "png" } })).audio, null);
  });
});

const { joinedRowsText, joinedShareOf } = await loadTs("src/preview/joined_rows.ts");

describe("rows of an item inside a joined output", () => {
  // Three parts on a 16 s timeline: a 12 s clip, a 1 s photo and 3 s of sound,
  // joined from 2 s on into a 4 MB MP4 on a 1280 × 720 canvas.
  const joined = {
    outputFormat: "mp4",
    record: { kind: "video" },
    sequence: [
      { id: "clip", start: 0, end: 12 },
      { id: "photo", start: 12, end: 13 },
      { id: "song", start: 13, end: 16 },
    ],
    range: { start: 2, end: 16 },
    size: { exact: false, bytes: 14 * 1048576 },
    canvas: { width: 1280, height: 720, fit: "contain" },
  };
  const photo = video({ name: "photo.jpg", kind: "image", inputFormat: "jpg", duration: 0, audio: false, audioChannels: undefined });
  const song = video({ name: "song.mp3", kind: "audio", inputFormat: "mp3", width: 0, height: 0, duration: 3 });

  test("each part shows the joined format, its share by duration, the canvas, its seconds and its sound", () => {
    const cases = [
      ["clip", video(), "[MP4] · [≈ 10.00 MB]", "[1280 × 720] · [10.00 s]", "Stereo audio", false],
      ["photo", photo, "[MP4] · [≈ 1.00 MB]", "[1280 × 720]", null, true],
      ["song", song, "[MP4] · [≈ 3.00 MB]", "1280 × 720 · 3.00 s", "Stereo audio · [Black screen]", false],
    ];
    for (const [id, item, size, picture, sound, button] of cases) {
      const text = joinedRowsText(item, joinedShareOf(id, joined));
      assert.equal(cell(text.typeAndSize.output), size, id);
      assert.equal(cell(text.pictureAndTime.output), picture, id);
      assert.equal(text.audio === null ? null : cell(text.audio.output), sound, id);
      assert.equal(text.durationButton, button, id);
    }
  });

  test("without a joined size the share reads Part of joined file, and a GIF drops the sound", () => {
    const gif = { ...joined, outputFormat: "gif", size: undefined };
    const text = joinedRowsText(video(), joinedShareOf("clip", gif));
    assert.equal(cell(text.typeAndSize.output), "[GIF] · Part of joined file");
    assert.equal(cell(text.audio.output), "[No audio]");
  });
});
