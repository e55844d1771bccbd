// Browser test of the layers editor against `corvelo serve`: a text layer
// added to a black clip in the File Editor is burned into the exported file.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/layers.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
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

  test("a text layer added in the editor shows in the exported file", { timeout: 180_000 }, async () => {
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

    const downloading = page.waitForEvent("download", { timeout: 120_000 });
    await page.getByRole("button", { name: /^Export/ }).click();
    const download = await downloading;
    const path = await download.path();
    // 25 % of 240 lines is a 60 px line in the bottom band, centred.
    assert.ok(brightness(path, 1, "200:70:60:158") > 30, "the caption is in the exported frame");
    assert.ok(brightness(path, 1, "320:80:0:20") < 5, "the rest of the frame stays black");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
