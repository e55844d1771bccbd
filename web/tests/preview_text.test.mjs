import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { formatSize, describeSizeChange } = await loadTs("src/preview/size_text.ts");
const { sizeComparisonText } = await loadTs("src/preview/size_rules.ts");
const rules = await loadTs("src/preview/preview_rules.ts");

describe("size text", () => {
  test("kilobytes below one megabyte with one decimal, megabytes with two", () => {
    const cases = [
      [0, "0.0 KB"],
      [1023, "1.0 KB"],
      [1048575, "1024.0 KB"],
      [1048576, "1.00 MB"],
      [1572864, "1.50 MB"],
    ];
    for (const [bytes, text] of cases) assert.equal(formatSize(bytes), text, `${bytes} bytes`);
  });

  test("change wording", () => {
    const cases = [
      [1_000_000, 999_600, "About the same size"],
      [1_000_000, 1_000_499, "About the same size"],
      [1_000_000, 1_000_500, "0.1% larger"],
      [1_000_000, 250_000, "75% smaller"],
      [1_000_000, 876_550, "12.3% smaller"],
      [1_000_000, 0, "100% smaller"],
      [100, 1334.56, "1,234.6% larger"],
      [100, 200, "100% larger"],
    ];
    for (const [original, output, text] of cases) assert.equal(describeSizeChange(original, output), text, `${original} → ${output}`);
  });

  test("unusable sizes give nothing", () => {
    for (const [original, output] of [[0, 10], [-5, 10], [NaN, 10], [Infinity, 10], [100, -1], [100, NaN], [100, Infinity]]) {
      assert.equal(describeSizeChange(original, output), null, `${original} → ${output}`);
    }
  });
});

describe("size comparison", () => {
  const item = (over = {}) => ({ name: "clip.mp4", fileSize: 1_000_000, ...over });
  const estimate = (low, high = low) => ({ low, high, method: "Encoded section · approximate" });

  test("one file with an estimate: the middle of the range, marked as estimated", () => {
    const text = sizeComparisonText([item({ estimate: estimate(200_000, 300_000) })], { batch: false });
    assert.deepEqual(text, {
      scope: "This file · clip.mp4",
      original: "976.6 KB",
      outputLabel: "Estimated output",
      output: "≈ 244.1 KB",
      change: "75% smaller · estimated",
    });
  });

  test("nothing estimated yet reads Calculating…, and the change waits for every estimate", () => {
    const none = sizeComparisonText([item(), item()], { batch: true });
    assert.equal(none.scope, "Total for 2 selected files");
    assert.equal(none.output, "Calculating…");
    assert.equal(none.change, "2 estimates pending. Percentage appears when all are ready.");

    const some = sizeComparisonText([item({ estimate: estimate(500_000) }), item()], { batch: true });
    assert.equal(some.output, "≈ 488.3 KB + pending");
    assert.equal(some.change, "1 estimate pending. Percentage appears when all are ready.");

    // A preview that failed measures nothing: the estimate is not waited for.
    const failed = sizeComparisonText([item()], { batch: false, failed: true });
    assert.equal(failed.output, "Unavailable");
    assert.equal(failed.change, null);
  });

  test("an unknown source size makes the original Unavailable and names the count", () => {
    const text = sizeComparisonText([item({ fileSize: 0, estimate: estimate(10) }), item({ estimate: estimate(10) })], { batch: true });
    assert.equal(text.original, "Unavailable");
    assert.equal(text.change, "Original size unavailable for 1 file.");
  });

  test("exported results count as exact: label Exported, no ≈ and no estimated suffix", () => {
    const done = (bytes) => item({ result: { url: "/blob/1", mimeType: "video/mp4", bytes }, estimate: estimate(900_000) });
    const text = sizeComparisonText([done(250_000), done(250_000)], { batch: true });
    assert.equal(text.outputLabel, "Exported");
    assert.equal(text.output, "488.3 KB");
    assert.equal(text.change, "75% smaller");

    const mixed = sizeComparisonText([done(250_000), item({ estimate: estimate(250_000) })], { batch: true });
    assert.equal(mixed.outputLabel, "Estimated output");
    assert.equal(mixed.change, "75% smaller · estimated");
  });

  test("a given scope wins, and exact sizes read Output size", () => {
    const text = sizeComparisonText([item({ estimate: estimate(1_000_000) })], { batch: true, exact: true, scope: "Joined output" });
    assert.equal(text.scope, "Joined output");
    assert.equal(text.outputLabel, "Output size");
    assert.equal(text.change, "About the same size");
  });
});

describe("media preview texts", () => {
  const clip = (over = {}) => ({ kind: "video", width: 320, height: 240, duration: 12, settings: { format: "mp4", ...over.settings }, ...over });

  test("zoom walks the steps both ways and the middle button reads Fit or the percent", () => {
    const up = [1];
    while (up.at(-1) < 4) up.push(rules.zoomStep(up.at(-1), 1));
    assert.deepEqual(up, [1, 1.25, 1.5, 2, 3, 4]);
    assert.equal(rules.zoomStep(4, 1), 4);
    assert.equal(rules.zoomStep(1.5, -1), 1.25);
    assert.equal(rules.zoomStep(1, -1), 1);
    assert.equal(rules.zoomLabel(1), "Fit");
    assert.equal(rules.zoomLabel(1.5), "150%");
  });

  test("section tip: a part of the trim, or the whole selection", () => {
    const trimmed = clip({ settings: { start: 1, end: 11 } });
    assert.deepEqual(rules.sectionTip(trimmed, { item: "v", loading: false, start: 4, end: 6 }), {
      label: "Preview section 4–6 s ",
      tooltip: "This preview plays 2 seconds at a time.",
      exportLength: " Your export will be 10 seconds long.",
    });
    const whole = rules.sectionTip(clip({ settings: { start: 2, end: 3 } }), { item: "v", loading: false, start: 2.001, end: 3 });
    assert.equal(whole.tooltip, "This preview shows the full selection.");
    assert.equal(whole.exportLength, " Your export will be 1 second long.");
    assert.equal(rules.sectionTip(clip({ settings: { format: "jpg" } }), { item: "v", loading: false, start: 0, end: 2 }), null);
    assert.equal(rules.sectionTip(clip(), { item: "v", loading: false }), null);
  });

  test("status: loading, a stale preview, the output frame's size, else the note", () => {
    const cases = [
      [clip(), { loading: true }, "Generating encoded output frame…"],
      [clip({ settings: { format: "mp3" } }), { loading: true }, "Encoding audio preview…"],
      [clip(), { loading: false, current: false, original: "/blob/1", output: "/blob/2" }, "Previous preview · new preview unavailable."],
      [clip({ geometry: { width: 640, height: 360 } }), { loading: false, current: true, output: "/blob/2" }, "Encoded MP4 frame · 640 × 360 px"],
      [clip(), { loading: false, current: true, output: "/blob/2" }, "Encoded MP4 frame · Check dimensions px"],
      [clip(), { loading: false, current: true, original: "/blob/1", note: "Audio output only" }, "Audio output only"],
    ];
    for (const [item, preview, text] of cases) assert.equal(rules.previewStatus(item, { item: "v", ...preview }), text);
  });

  test("the position slider stops 0.02 s before the trim end, never below its start", () => {
    assert.deepEqual(rules.positionRange(clip({ settings: { start: 1, end: 5 } })), { min: 1, max: 4.98 });
    assert.deepEqual(rules.positionRange(clip({ settings: { start: 2, end: 2.01 } })), { min: 2, max: 2 });
    assert.equal(rules.timeText(1, 5), "1.00 / 5.00 s");
  });
});
