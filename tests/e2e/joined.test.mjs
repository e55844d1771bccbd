// Browser test of joining: a clip, a still picture and another clip joined
// into one MP4 from the Batch Editor, with the joined controls and preview
// section on the way, and the saved file read back by ffprobe.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/joined.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, makeClip, makePng, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 240_000 };

function probe(file) {
  const json = execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration:stream=codec_type,width,height", "-of", "json", file], {
    encoding: "utf8",
  });
  return JSON.parse(json);
}

describe("Corvelo joined output", () => {
  let session;
  let media;

  before(async () => {
    media = mkdtempSync(join(tmpdir(), "corvelo-joined-test-"));
    session = await startSession({ viewport: { width: 1280, height: 1100 }, acceptDownloads: true }, 20_000);
  });

  after(async () => {
    await endSession(session);
    if (media) rmSync(media, { recursive: true, force: true });
  });

  test("a clip, a picture and a clip join into one MP4 download", TEST_TIMEOUT, async () => {
    const files = [
      { name: "first.mp4", mimeType: "video/mp4", buffer: makeClip(media, "first.mp4", 1, true) },
      { name: "still.png", mimeType: "image/png", buffer: makePng(160, 120) },
      { name: "second.mp4", mimeType: "video/mp4", buffer: makeClip(media, "second.mp4", 1, false) },
    ];
    const { page, problems } = await openWithFiles(session.context, session.server.origin, files);
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    for (const file of files) await page.getByRole("button", { name: `Reorder ${file.name}` }).waitFor();

    const panel = page.getByRole("complementary", { name: "Export Settings" });
    const individual = panel.getByRole("radio", { name: "Individual files" });
    assert.equal(await individual.isChecked(), true);
    await panel.getByRole("radio", { name: "Join into one file" }).check();

    // The joined panel: formats offered, the files line, the canvas and the limit hint.
    // Its files line shows that the panel has switched; until then the
    // per-file output type is still on screen under the same name.
    await panel.getByText("3 files in queue order · 0:03.0").waitFor();
    const outputType = panel.getByRole("combobox", { name: "Output type" });
    await outputType.waitFor();
    const labels = await outputType.locator("option").allTextContents();
    assert.deepEqual(labels.slice(0, 3), ["MP4 video", "WEBM video", "Animated GIF · no audio"]);
    assert.ok(labels.includes("WAV audio"), "the clip's sound offers audio formats");
    const resize = panel.getByRole("region", { name: "Joined output resize" });
    assert.equal(await resize.getByRole("spinbutton", { name: "Joined output width" }).inputValue(), "320");
    await resize.getByText("Output canvas · 320 × 240 px").waitFor();
    await panel.getByText("Uses each file’s trim, mute and applicable layers. Up to 60 seconds total.").waitFor();

    // GIF: its own fields, then back to MP4.
    await outputType.selectOption("gif");
    await panel.getByRole("spinbutton", { name: "GIF frames per second" }).waitFor();
    await outputType.selectOption("mp4");
    await panel.getByRole("spinbutton", { name: "GIF frames per second" }).waitFor({ state: "detached" });

    // The preview section: the joined section beside the unedited files, and its tools.
    await page.getByText("MP4 · 0:03.0 · 3 clips").waitFor();
    const stage = page.locator(".joined-preview").getByRole("region", { name: "Video preview" });
    await stage.getByRole("img", { name: "Encoded output frame" }).waitFor({ timeout: 60_000 });
    await stage.getByRole("img", { name: "Original frame" }).waitFor();
    const tools = page.getByRole("group", { name: "Joined editing tools" });
    await tools.getByRole("button", { name: "Trim" }).click();
    await page.getByRole("region", { name: "Joined trim" }).waitFor();
    await tools.getByRole("button", { name: "Background" }).click();
    await page.getByRole("region", { name: "Joined background" }).waitFor();

    const downloading = page.waitForEvent("download", { timeout: 180_000 });
    await page.getByRole("button", { name: "Export joined MP4 file" }).click();
    const download = await downloading;
    assert.match(download.suggestedFilename(), /\.mp4$/);
    const path = await download.path();
    const bytes = readFileSync(path);
    assert.equal(bytes.subarray(4, 8).toString("latin1"), "ftyp");

    const probed = probe(path);
    const video = probed.streams.find((stream) => stream.codec_type === "video");
    assert.equal(video.width, 320);
    assert.equal(video.height, 240);
    assert.ok(probed.streams.some((stream) => stream.codec_type === "audio"), "the first clip's sound is kept");
    assert.ok(Math.abs(Number(probed.format.duration) - 3) < 0.25, `duration ${probed.format.duration}`);

    await page.getByText("Total export size").waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });
});
