// Browser test of the layers editor against `corvelo serve`: a text layer,
// an imported subtitle file and an uploaded picture added to a black clip in
// the File Editor are burned into the exported file; a styled subtitle file
// is refused. A shared text layer added in the Batch Editor is drawn on each
// file of the batch, and quick edits in a row all reach the core.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/layers.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, openWithFiles, startSession } from "./harness.mjs";

/** Mean brightness (0–255) of a crop "w:h:x:y" of the frame at `seconds`. */
function brightness(file, seconds, crop) {
  const raw = execFileSync("ffmpeg", ["-v", "error", "-ss", String(seconds), "-i", file, "-frames:v", "1",
    "-vf", `crop=${crop}`, "-f", "rawvideo", "-pix_fmt", "gray", "-"]);
  return raw.reduce((sum, value) => sum + value, 0) / raw.length;
}

describe("Corvelo layers editor", () => {
  let session;
  let media;

  before(async () => {
    media = mkdtempSync(join(tmpdir(), "corvelo-layers-test-"));
    session = await startSession({ viewport: { width: 1280, height: 1000 }, acceptDownloads: true }, 20_000);
  });

  after(async () => {
    await endSession(session);
    if (media) rmSync(media, { recursive: true, force: true });
  });

  test("a text layer, subtitles and a picture added in the editor show in the exported file", { timeout: 180_000 }, async () => {
    const clip = join(media, "black.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=black:size=320x240:rate=30:duration=2",
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip]);
    const { page, problems } = await openWithFiles(session.context, session.server.origin,
      [{ name: "black.mp4", mimeType: "video/mp4", buffer: readFileSync(clip) }]);

    const layers = page.getByRole("region", { name: "Layers" });
    await layers.getByRole("button", { name: "Add text layer" }).click();
    const settings = layers.getByRole("group", { name: "Settings for Your text" });
    await settings.getByRole("textbox", { name: "Text", exact: true }).fill("HELLO");
    await layers.getByRole("group", { name: "Settings for HELLO" }).getByRole("spinbutton", { name: "Text size (% height)" }).fill("25");
    await layers.getByRole("button", { name: "HELLO text" }).waitFor();
    await page.waitForFunction(() => document.querySelector('[aria-label="Layers"] input[type="number"][max="30"]')?.value === "25");
    await layers.getByRole("button", { name: "Position top center" }).click();
    await layers.getByRole("button", { name: "Position top center", pressed: true }).waitFor();

    const picker = layers.locator('input[type="file"]');
    await picker.setInputFiles({ name: "styled.vtt", mimeType: "text/vtt",
      buffer: Buffer.from("WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:00.000 --> 00:01.000\nHi\n") });
    await layers.getByRole("alert").filter({ hasText: "Error: Only plain SRT or WebVTT cues are supported (no styles or regions)." }).waitFor();
    await picker.setInputFiles({ name: "talk.srt", mimeType: "application/x-subrip",
      buffer: Buffer.from("1\r\n00:00:00,000 --> 00:00:01,000\r\nWELCOME\r\n") });
    await layers.getByRole("button", { name: "talk.srt subtitles" }).waitFor();
    await layers.getByText("1 plain-text cues · permanently burned into output").waitFor();

    // A red picture, 25 % of the width in the top-right corner, left of the caption's band.
    const logo = join(media, "logo.png");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=red:size=64x64", "-frames:v", "1", logo]);
    const choosing = page.waitForEvent("filechooser");
    await layers.getByRole("button", { name: "Add image layer" }).click();
    await (await choosing).setFiles(logo);
    await layers.getByRole("button", { name: "logo.png image" }).waitFor();
    await layers.getByRole("button", { name: "Position middle left" }).click();
    await layers.getByRole("button", { name: "Position middle left", pressed: true }).waitFor();

    const downloading = page.waitForEvent("download", { timeout: 120_000 });
    await page.getByRole("button", { name: /^Export/ }).click();
    const download = await downloading;
    const path = await download.path();
    // 25 % of 240 lines is a 60 px line in the top band, centred; the
    // subtitle sits in the bottom band while its cue lasts.
    assert.ok(brightness(path, 1.5, "200:70:60:12") > 30, "the caption is in the exported frame");
    assert.ok(brightness(path, 0.5, "240:30:40:198") > 5, "the subtitle shows during its cue");
    assert.ok(brightness(path, 1.5, "240:30:40:198") < 3, "and not after it");
    assert.ok(brightness(path, 1.5, "160:40:160:100") < 3, "the rest of the frame stays black");
    // 80 × 80 px at (16, 80): red, which is dim in gray but far from black.
    const red = brightness(path, 1.5, "60:60:26:90");
    assert.ok(red > 60 && red < 100, `the picture is drawn (${red})`);
    // The refused subtitle file answers 422 by design; the browser logs that status itself.
    assert.deepEqual(problems.filter((problem) => !problem.includes("status of 422")), []);
    await page.close();
  });

  test("picture and sound layers are in the preview and its measured estimate", { timeout: 180_000 }, async () => {
    const clip = join(media, "grey.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=gray:size=320x240:rate=30:duration=6",
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip]);
    const logo = join(media, "badge.png");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=red:size=64x64", "-frames:v", "1", logo]);
    const tune = join(media, "tune.wav");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=6", tune]);
    const { page, problems } = await openWithFiles(session.context, session.server.origin,
      [{ name: "grey.mp4", mimeType: "video/mp4", buffer: readFileSync(clip) }]);

    const layers = page.getByRole("region", { name: "Layers" });
    for (const [button, file, name] of [["Add image layer", logo, "badge.png image"], ["Add audio layer", tune, "tune.wav audio"]]) {
      const choosing = page.waitForEvent("filechooser");
      await layers.getByRole("button", { name: button }).click();
      await (await choosing).setFiles(file);
      await layers.getByRole("button", { name }).waitFor();
    }
    // The encoded output frame and a measured estimate, not a request for the files again.
    await page.getByText(/^Encoded MP4 frame · 320 × 240 px$/).waitFor({ timeout: 60_000 });
    await page.locator(".size-comparison__method").filter({ hasText: /^Measured 3 encoded sections/ }).waitFor({ timeout: 60_000 });
    assert.equal(await page.getByText(/layer again/).count(), 0);
    assert.equal(await page.getByText("Previous preview · new preview unavailable.").count(), 0);
    // The output still has the red picture in it.
    const still = await page.getByRole("img", { name: "Encoded output frame" }).first().evaluate(async (img) => {
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const context = canvas.getContext("2d");
      context.drawImage(img, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let red = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] > 180 && data[i + 1] < 80 && data[i + 2] < 80) red++;
      return red;
    });
    assert.ok(still > 1000, `the picture layer is in the output frame (${still} red pixels)`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a shared text layer from the Batch Editor is drawn on every exported file", { timeout: 180_000 }, async () => {
    const files = ["left.png", "right.png"].map((name) => {
      const path = join(media, name);
      execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=black:size=320x240", "-frames:v", "1", path]);
      return { name, mimeType: "image/png", buffer: readFileSync(path) };
    });
    const { page, problems } = await openWithFiles(session.context, session.server.origin, files);
    const layers = page.getByRole("region", { name: "Layers" });
    await layers.getByText("Applied to each selected export").first().waitFor();
    // Pictures have no timeline of their own, and sound does not fit them.
    assert.equal(await layers.getByRole("button", { name: "Add audio layer" }).count(), 0);
    await layers.getByRole("button", { name: "Add text layer" }).click();
    await layers.getByRole("group", { name: "Settings for Your text" }).getByRole("textbox", { name: "Text", exact: true }).fill("SHARED");
    const settings = layers.getByRole("group", { name: "Settings for SHARED" });
    await settings.getByRole("spinbutton", { name: "Text size (% height)" }).fill("25");
    assert.equal(await settings.getByRole("slider", { name: "Layer start" }).count(), 0, "times are not edited for a batch");
    await settings.getByRole("button", { name: "Position top center" }).click();
    await settings.getByRole("button", { name: "Position top center", pressed: true }).waitFor();

    const downloading = page.waitForEvent("download", { timeout: 120_000 });
    await page.getByRole("button", { name: "Export 2 files" }).click();
    const zip = await (await downloading).path();
    const out = mkdtempSync(join(media, "zip-"));
    execFileSync("unzip", ["-q", zip, "-d", out]);
    const names = readdirSync(out).sort();
    assert.deepEqual(names, ["left-corvelo.png", "right-corvelo.png"]);
    for (const name of names) {
      assert.ok(brightness(join(out, name), 0, "200:70:60:12") > 30, `the caption is on ${name}`);
      assert.ok(brightness(join(out, name), 0, "160:40:160:160") < 3, `the rest of ${name} stays black`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("an edit made while the one before is still on its way keeps both", { timeout: 120_000 }, async () => {
    const path = join(media, "still.png");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=black:size=320x240", "-frames:v", "1", path]);
    const files = ["one.png", "two.png"].map((name) => ({ name, mimeType: "image/png", buffer: readFileSync(path) }));
    const { page, problems } = await openWithFiles(session.context, session.server.origin, files);
    const layers = page.getByRole("region", { name: "Layers" });
    await layers.getByText("Applied to each selected export").first().waitFor();
    await layers.getByRole("button", { name: "Add text layer" }).click();
    await layers.getByRole("group", { name: "Settings for Your text" }).getByRole("textbox", { name: "Text", exact: true }).fill("BOTH");
    const settings = layers.getByRole("group", { name: "Settings for BOTH" });
    // The core answers the next change slowly, as on a busy machine: the
    // position is chosen before the size typed just before it is answered.
    // Only the changes made from here on are counted: an answer to an
    // earlier one may still be on its way.
    let held = false;
    let answered = 0;
    let bothAnswered;
    const answers = new Promise((resolve) => {
      bothAnswered = resolve;
    });
    await page.route("**/ipc/setBatchLayers*", async (route) => {
      if (!held) {
        held = true;
        await new Promise((resolve) => setTimeout(resolve, 800));
      }
      const response = await route.fetch();
      await route.fulfill({ response });
      if (++answered === 2) bothAnswered();
    });
    await settings.getByRole("spinbutton", { name: "Text size (% height)" }).fill("25");
    await settings.getByRole("button", { name: "Position top center" }).click();
    await answers;
    // What the core keeps once both are answered: neither edit was lost.
    const kept = await page.evaluate(async () => {
      const id = document.documentElement.dataset.corveloPage;
      const response = await fetch(`/ipc/getState?page=${encodeURIComponent(id)}`, {
        method: "POST", headers: { "Content-Type": "application/json" }, credentials: "same-origin", body: "{}",
      });
      return (await response.json()).batchLayers;
    });
    assert.equal(kept.length, 1);
    assert.equal(kept[0].size, 25);
    assert.equal(kept[0].anchor, "top-center");

    // Text typed faster than the answers come keeps every letter: an answer
    // to an earlier keystroke does not put older text back into the field.
    const box = settings.getByRole("textbox", { name: "Text", exact: true });
    await box.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.type("QUICK BROWN FOX", { delay: 5 });
    const typed = layers.getByRole("group", { name: "Settings for QUICK BROWN FOX" });
    await typed.waitFor({ timeout: 10_000 });
    assert.equal(await typed.getByRole("textbox", { name: "Text", exact: true }).inputValue(), "QUICK BROWN FOX");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
