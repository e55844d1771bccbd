// Browser test of the assistant composer against `corvelo serve` with no
// editing provider set up: a size limit over three stills in the Batch
// Editor, a GIF meme made from a clip and exported, and a revised request
// that replays the one after it. The generative edit has a file of its own
// (composer_generative.test.mjs).
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/composer.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, makeClip, makePng, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 240_000 };
const VIEWPORT = { width: 1280, height: 1000 };

function probe(file, entries, extra = []) {
  return JSON.parse(
    execFileSync("ffprobe", ["-v", "error", ...extra, "-of", "json", "-show_entries", entries, file], { encoding: "utf8" }),
  );
}

describe("Ask Corvelo AI", () => {
  let session;
  let media;

  before(async () => {
    media = mkdtempSync(join(tmpdir(), "corvelo-composer-test-"));
    session = await startSession({ viewport: VIEWPORT }, 20_000);
  });

  after(async () => {
    await endSession(session);
    if (media) rmSync(media, { recursive: true, force: true });
  });

  const composerOf = (page) => page.getByRole("region", { name: "Ask Corvelo AI" });

  async function ask(page, label, text) {
    const field = composerOf(page).getByRole("textbox", { name: label });
    await field.fill(text);
    await field.press("Enter");
  }

  test("a size limit over three stills applies each image's own test", TEST_TIMEOUT, async () => {
    const files = [0, 90, 180].map((blue, i) => ({ name: `still-${i}.png`, mimeType: "image/png", buffer: makePng(400, 300, blue) }));
    const { page, problems } = await openWithFiles(session.context, session.server.origin, files);
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    // The request runs over the selection as it stands: all three must have arrived,
    // or the run ends with "Selection changed".
    await page.getByRole("button", { name: "Reorder still-2.png" }).waitFor();
    const composer = composerOf(page);
    await composer.getByPlaceholder("Try “optimize these images for under 250 KB each”").waitFor();
    await ask(page, "What should the output do?", "optimize these images for under 50 KB each");
    await composer.getByRole("heading", { name: "Applied settings to 3 images" }).waitFor({ timeout: 120_000 });
    const lines = await composer.locator(".composer__list--applied li").allInnerTexts();
    assert.equal(lines.length, 3);
    for (const [i, line] of lines.entries()) assert.match(line, new RegExp(`^still-${i}\\.png · PNG → JPG · .* · under 50 KB$`));
    const entry = composer.getByRole("button", { name: /^3 files · PNG → JPG/ });
    await entry.waitFor();
    assert.equal(await entry.getAttribute("title"), "Edit request");
    // The field now offers a follow-up, and the request is in the processing log.
    await composer.getByRole("textbox", { name: "Ask AI update" }).waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a meme request turns a clip into a captioned GIF that exports frame by frame", TEST_TIMEOUT, async () => {
    const clip = { name: "clip.mp4", mimeType: "video/mp4", buffer: makeClip(media, "clip.mp4", 3, false) };
    const { page, problems } = await openWithFiles(session.context, session.server.origin, [clip]);
    await page.getByRole("heading", { name: "File Editor" }).waitFor();
    await ask(page, "What should the output do?", "make this an animated GIF meme with the text: HELLO");
    await composerOf(page).getByText("GIF meme ready to preview. You can change the captions in Layers.").waitFor({ timeout: 60_000 });

    const downloading = page.waitForEvent("download", { timeout: 180_000 });
    await page.getByRole("button", { name: /^Export/ }).first().click();
    const download = await downloading;
    const path = await download.path();
    const bytes = readFileSync(path);
    assert.equal(bytes.subarray(0, 6).toString("latin1"), "GIF89a");
    const stream = probe(path, "stream=codec_name,nb_read_frames", ["-count_frames"]).streams[0];
    assert.equal(stream.codec_name, "gif");
    // Three seconds at the GIF's 10 frames a second.
    assert.ok(Math.abs(Number(stream.nb_read_frames) - 30) <= 2, `frames: ${stream.nb_read_frames}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("revising a request replays the later one from the restored settings", TEST_TIMEOUT, async () => {
    const still = { name: "photo.png", mimeType: "image/png", buffer: makePng(320, 240, 60) };
    const { page, problems } = await openWithFiles(session.context, session.server.origin, [still]);
    await page.getByRole("heading", { name: "File Editor" }).waitFor();
    const composer = composerOf(page);
    await ask(page, "What should the output do?", "export as jpeg at 200 px wide");
    await composer.getByRole("button", { name: /^1 file · PNG → JPG/ }).waitFor({ timeout: 60_000 });
    await ask(page, "Ask AI update", "under 5 KB");
    await composer.locator(".composer__history > li").nth(1).waitFor({ timeout: 60_000 });

    await composer.getByRole("button", { name: /^1 file · PNG → JPG/ }).click();
    const revision = composer.getByRole("textbox", { name: "Edit Ask Corvelo request" }).first();
    await revision.fill("export as webp at 100 px wide");
    await revision.press("Enter");
    await composer.getByText("Request updated. Reapplied 1 later request in order.").waitFor({ timeout: 120_000 });
    await composer.getByRole("button", { name: /^1 file · PNG → WEBP/ }).waitFor();
    assert.equal(await composer.locator(".composer__history > li").count(), 2);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
