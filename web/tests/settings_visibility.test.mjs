import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { panelModel, outputTypeModel } = await loadTs("src/settings/visibility.ts");
const { outputTypeOptions } = await loadTs("src/settings/OutputType.tsx");

// Small fixtures: a video with sound, a silent video, an animated GIF, a still image, a WAV.
const base = { name: "x", duration: 0, width: 0, height: 0, audio: false, cursor: 0, status: "Ready", progress: 0, enabled: true };
const video = (format = "mp4", over = {}) => ({
  ...base, id: "v", kind: "video", inputFormat: "MP4", duration: 4, width: 320, height: 240, audio: true, settings: { format }, ...over,
});
const silent = (format = "mp4") => video(format, { id: "s", audio: false });
const gifClip = (format = "gif") => video(format, { id: "g", inputFormat: "GIF", audio: false });
const still = (format = "png", over = {}) => ({
  ...base, id: "i", kind: "image", inputFormat: "PNG", width: 64, height: 48, settings: { format }, ...over,
});
const wav = (format = "wav") => ({ ...base, id: "a", kind: "audio", inputFormat: "WAVE", duration: 2, audio: true, settings: { format } });

const batch = { fileEditor: false, batchView: true, exporting: false, adding: false, encoders: { aac: true, opus: true } };
const editor = { ...batch, fileEditor: true, batchView: false };

const groupsOf = (items, ctx = batch) =>
  Object.fromEntries(outputTypeModel(items, ctx).groups.map((g) => [g.label, g.options.map((o) => o.value)]));

describe("output type", () => {
  const cases = [
    { name: "video with sound and audio file: only Audio", items: [video(), wav()], groups: { Audio: ["mp3", "wav", "m4a", "ogg"] }, perFile: true },
    { name: "silent video and audio file: no group", items: [silent(), wav()], groups: {}, perFile: true },
    { name: "one still image in the editor: no GIF", items: [still()], ctx: editor, video: ["mp4", "webm"], perFile: false },
    { name: "two still images in the batch: GIF too", items: [still(), still("png", { id: "j" })], video: ["mp4", "webm", "gif"], perFile: false },
    { name: "a still image and a video: no GIF", items: [still("mp4"), silent()], video: ["mp4", "webm"], perFile: false },
    { name: "videos alone: GIF offered", items: [video(), silent()], video: ["mp4", "webm", "gif"], perFile: false },
    { name: "different formats: Per-file formats", items: [video("mp4"), silent("webm")], perFile: true },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const model = outputTypeModel(c.items, c.ctx ?? batch);
      assert.equal(model.perFile, c.perFile);
      const groups = groupsOf(c.items, c.ctx ?? batch);
      if (c.groups !== undefined) assert.deepEqual(groups, c.groups);
      if (c.video !== undefined) {
        assert.deepEqual(groups.Video, c.video);
        assert.deepEqual(groups.Image, ["png", "jpg", "webp", "avif", "ico"]);
      }
    });
  }

  test("(Original) marks the container every item already has", () => {
    const labels = (items) => outputTypeModel(items, batch).groups[0].options.map((o) => o.label);
    assert.deepEqual(labels([video(), silent()]).slice(0, 2), ["MP4 video · H.264 (Original)", "WebM video"]);
    assert.deepEqual(labels([video("mp4", { inputFormat: "WebM" })]).slice(0, 2), ["MP4 video · H.264", "WebM video (Original)"]);
    assert.deepEqual(labels([video(), video("mp4", { inputFormat: "WebM" })]).slice(0, 2), ["MP4 video · H.264", "WebM video"]);
  });

  test("M4A and Ogg only with their encoders; disabled while busy or empty", () => {
    assert.deepEqual(groupsOf([wav()], { ...batch, encoders: { aac: false, opus: true } }).Audio, ["mp3", "wav", "ogg"]);
    assert.equal(outputTypeModel([wav()], { ...batch, adding: true }).disabled, true);
    assert.equal(outputTypeModel([wav()], { ...batch, exporting: true }).disabled, true);
    assert.equal(outputTypeModel([], batch).disabled, true);
    assert.equal(outputTypeModel([wav()], batch).disabled, false);
  });
});

describe("output type entry shown", () => {
  // The entries as drawn: [value, label, disabled, selected], groups flattened.
  const entries = (items, ctx = batch) =>
    outputTypeOptions(outputTypeModel(items, ctx))
      .filter(Boolean)
      .flatMap((node) => (node.type === "optgroup" ? [node.props.children].flat() : [node]))
      .map((o) => [o.props.value, o.props.children, o.props.disabled === true, o.props.selected === true]);
  const selected = (items, ctx) => entries(items, ctx).filter((e) => e[3]).map((e) => e[0]);

  test("a WAV and a JPEG share nothing: the lone disabled entry is marked as the one shown", () => {
    const jpeg = still("png", { inputFormat: "JPEG" });
    // A select never picks a disabled entry on its own; unmarked it would stay blank.
    assert.deepEqual(entries([wav(), jpeg]), [["", "Per-file formats", true, true]]);
  });

  test("exactly one entry is shown: the common format, else Per-file formats", () => {
    assert.deepEqual(selected([wav(), wav("wav")]), ["wav"]);
    assert.deepEqual(selected([video("mp4"), silent("webm")]), [""]);
    // A common format, but the items neither all have a picture nor all have audio: nothing offers it.
    assert.deepEqual(selected([silent("wav"), wav("wav")]), [""]);
    assert.deepEqual(selected([still("webp")], editor), ["webp"]);
  });
});

describe("sections", () => {
  const show = (m) => ({
    videoToImage: m.videoToImage,
    image: m.imageOptions !== null,
    audio: m.audio !== null,
    advancedVideo: m.advancedVideo,
    slot: m.slot,
    note: m.formatNote,
    resize: m.batchResize,
  });
  const cases = [
    { name: "mixed video, image, WAV", items: [video(), still(), wav()], want: { videoToImage: false, image: false, audio: false, advancedVideo: false, slot: "editFile", note: null, resize: false } },
    { name: "video to MP4", items: [video()], want: { videoToImage: false, image: false, audio: true, advancedVideo: true, slot: "quality", note: null, resize: true } },
    { name: "silent video to WebM", items: [silent("webm")], want: { videoToImage: false, image: false, audio: false, advancedVideo: true, slot: "quality", note: null, resize: true } },
    { name: "video to JPEG", items: [video("jpg")], want: { videoToImage: true, image: true, audio: false, advancedVideo: false, slot: "quality", note: "jpg", resize: true } },
    { name: "video to ICO: no batch resize", items: [video("ico")], want: { videoToImage: true, image: true, audio: false, advancedVideo: false, slot: "lossless", note: null, resize: false } },
    { name: "animated GIF to GIF", items: [gifClip()], want: { videoToImage: false, image: false, audio: false, advancedVideo: false, slot: "gif", note: "gif", resize: true } },
    { name: "video to MP3: audio only, no resize", items: [video("mp3")], want: { videoToImage: false, image: false, audio: true, advancedVideo: false, slot: "editFile", note: null, resize: false } },
    { name: "WAV to WAV", items: [wav()], want: { videoToImage: false, image: false, audio: true, advancedVideo: false, slot: "lossless", note: null, resize: false } },
    { name: "still image to PNG", items: [still()], want: { videoToImage: false, image: true, audio: false, advancedVideo: false, slot: "lossless", note: null, resize: true } },
    { name: "lossless WebP: no slider and no lossless hint", items: [still("webp", { settings: { format: "webp", webpLossless: true } })], want: { videoToImage: false, image: true, audio: false, advancedVideo: false, slot: "editFile", note: null, resize: true } },
    { name: "image and video, both JPEG", items: [still("jpg"), video("jpg")], want: { videoToImage: false, image: true, audio: false, advancedVideo: false, slot: "quality", note: "jpg", resize: true } },
  ];
  for (const c of cases) test(c.name, () => assert.deepEqual(show(panelModel(c.items, batch)), c.want));

  test("batch resize is for the Batch Editor only", () => {
    assert.equal(panelModel([video()], editor).batchResize, false);
  });

  test("empty scope shows no slot", () => assert.equal(panelModel([], batch).slot, null));

  test("with a file open, no slot sends the user to edit a file", () => {
    for (const item of [video("mp3"), wav("ogg"), still("webp", { settings: { format: "webp", webpLossless: true } })]) {
      assert.equal(panelModel([item], batch).slot, "editFile", item.settings.format);
      assert.equal(panelModel([item], editor).slot, null, item.settings.format);
    }
  });
});

describe("image and audio options", () => {
  test("sub-options follow the common format; the web preset is for still images", () => {
    const opts = (items) => panelModel(items, batch).imageOptions;
    assert.deepEqual(opts([still("webp"), still("webp", { id: "j" })]), { webPreset: true, losslessWebp: true, avifNote: false, icon: false });
    assert.deepEqual(opts([video("avif")]), { webPreset: false, losslessWebp: false, avifNote: true, icon: false });
    assert.deepEqual(opts([still("ico"), still("png", { id: "j" })]), { webPreset: true, losslessWebp: false, avifNote: false, icon: false });
  });

  const audioCases = [
    { format: "wav", want: { qualityDisabled: true, bitrate: false, opusRate: false } },
    { format: "ogg", want: { qualityDisabled: false, bitrate: true, opusRate: true } },
    { format: "webm", item: video, want: { qualityDisabled: false, bitrate: true, opusRate: true } },
    { format: "mp3", want: { qualityDisabled: false, bitrate: true, opusRate: false } },
  ];
  for (const c of audioCases) {
    test(`audio controls for ${c.format}`, () => assert.deepEqual(panelModel([(c.item ?? wav)(c.format)], batch).audio, c.want));
  }
});

describe("hints", () => {
  const cases = [
    { items: [still(), still("png", { id: "j" })], want: ["PNG, JPEG, WebP, AVIF and ICO export locally."] },
    { items: [wav()], want: ["Audio formats depend on the available encoders. WAV is uncompressed."] },
    { items: [video(), still()], want: ["Available exports depend on this browser’s codecs."] },
    {
      items: [video(), video("mp4", { id: "w", inputFormat: "QuickTime", videoFormatNotice: "N." }), video("mp4", { id: "z", videoFormatNotice: "N." })],
      want: [
        "“Original” identifies the input container format; video is still re-encoded using the displayed output codec. Some original containers cannot be exported here. A supported output format is selected instead.",
        "N.",
        "Available exports depend on this browser’s codecs.",
      ],
    },
    { items: [wav("mp3")], first: "MP3 is encoded locally." },
  ];
  for (const [i, c] of cases.entries()) {
    test(`case ${i + 1}`, () => {
      const hints = panelModel(c.items, batch).hints;
      if (c.want) assert.deepEqual(hints, c.want);
      else assert.ok(hints[0].startsWith(c.first));
    });
  }

  test("quality hint by formats", () => {
    const hint = (items) => panelModel(items, batch).qualityHint;
    assert.equal(hint([still("jpg"), still("webp", { id: "j" })]), "Controls image compression. Preview and size estimate update automatically.");
    assert.equal(
      hint([video("mp4")]),
      "Controls the video encoder bitrate. Preview and size estimate update automatically. Moving this slider overrides the original video bitrate target.",
    );
    assert.equal(hint([still("jpg"), still("mp4", { id: "j" })]), "Controls JPEG compression and video bitrate. Preview and size estimate update automatically.");
  });
});
