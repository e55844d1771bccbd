import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { batchLayerScope } = await loadTs("src/layers/batch_layer_scope.ts");

const base = { name: "x", width: 0, height: 0, audio: false, cursor: 0, status: "Ready", progress: 0, enabled: true };
const clip = (format, start = 0, end = 4) => ({ ...base, kind: "video", duration: 4, width: 320, height: 240, audio: true, settings: { format, start, end } });
const still = (format, sequenceSeconds) => ({ ...base, kind: "image", width: 64, height: 48, sequenceSeconds, settings: { format } });
const sound = (format) => ({ ...base, kind: "audio", duration: 3, audio: true, settings: { format, start: 0, end: 3 } });

describe("shared layers editor in the batch", () => {
  const cases = [
    // enabled items, joined output → visual, audio, kind, trim, duration
    { name: "clips to video", items: [clip("mp4", 1, 3), clip("webm")], want: [true, true, "video", false, 6] },
    { name: "stills as pictures", items: [still("png"), still("jpg", 2.5)], want: [true, false, "image", false, 3.5] },
    { name: "clips as sound only", items: [clip("mp3"), sound("wav")], want: [false, true, "audio", false, 7] },
    { name: "a single file edits times", items: [clip("gif")], want: [true, false, "video", true, 4] },
    { name: "a joined GIF takes no sound", items: [sound("wav"), still("png")], joined: { length: 2, format: "gif" }, want: [true, false, "video", true, 2] },
    { name: "a joined WAV takes only sound", items: [clip("mp4"), clip("mp4")], joined: { length: 8, format: "wav" }, want: [false, true, "audio", true, 8] },
  ];
  for (const { name, items, joined, want } of cases) {
    test(name, () => {
      const scope = batchLayerScope(items, 1, joined && { rangeStart: 0, rangeEnd: joined.length, onSeek() {}, ...joined });
      assert.deepEqual([scope.visual, scope.audio, scope.mediaKind, scope.trim, scope.duration], want);
      assert.equal(scope.scope, joined ? "Applied to the joined output" : "Applied to each selected export");
    });
  }
  test("an empty batch still has a timeline", () => {
    assert.equal(batchLayerScope([], 1).duration, 0.01);
  });
});
