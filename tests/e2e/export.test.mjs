// Browser test of the export screen against `corvelo serve`: which settings the
// "Export Settings" panel offers for a mixed batch, exporting two images as one
// ZIP download, an export clicked right after a change, converting a video with
// a new width, cancelling a run, and renaming an output. Every page load starts
// a fresh workspace.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/export.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, makePng, makeWav, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 180_000 };

/** An H.264/AAC MP4 made by the ffmpeg tool; long enough that a run can be cancelled while it converts. */
function makeMp4(dir, seconds) {
  const file = join(dir, `clip-${seconds}.mp4`);
  execFileSync("ffmpeg", [
    "-v", "error", "-y",
    "-f", "lavfi", "-i", `testsrc2=size=640x360:rate=30:duration=${seconds}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file,
  ]);
  return readFileSync(file);
}

/** The entry names of a ZIP archive, read from its central directory. */
function zipEntryNames(bytes) {
  let end = bytes.length - 22;
  while (end >= 0 && bytes.readUInt32LE(end) !== 0x06054b50) end--;
  assert.ok(end >= 0, "no end-of-central-directory record");
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const names = [];
  for (let i = 0; i < count; i++) {
    assert.equal(bytes.readUInt32LE(at), 0x02014b50, "central directory header");
    assert.equal(bytes.readUInt16LE(at + 10), 0, "entries are stored");
    const nameLength = bytes.readUInt16LE(at + 28);
    const skip = nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
    names.push(bytes.subarray(at + 46, at + 46 + nameLength).toString("utf8"));
    at += 46 + skip;
  }
  return names;
}

function videoWidth(file) {
  return Number(execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width", "-of", "csv=p=0", file], { encoding: "utf8" }).trim());
}

// ---------------------------------------------------------------------------

describe("Corvelo export screen", () => {
  let session;
  let server;
  let context;
  let media;

  before(async () => {
    media = mkdtempSync(join(tmpdir(), "corvelo-export-test-"));
    session = await startSession({ viewport: { width: 1280, height: 1000 }, acceptDownloads: true }, 20_000);
    ({ server, context } = session);
  });

  after(async () => {
    await endSession(session);
    if (media) rmSync(media, { recursive: true, force: true });
  });

  /** A fresh workspace holding the given files, in the Batch Editor. */
  async function workspaceWith(files) {
    const { page, problems } = await openWithFiles(context, server.origin, files);
    // One file opens in the File Editor; uploads go one by one, so wait for the last before deciding.
    if (files.length === 1) await page.getByRole("button", { name: "View files" }).click();
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    for (const file of files) await page.getByRole("button", { name: `Reorder ${file.name}` }).waitFor();
    return { page, problems };
  }

  const panelOf = (page) => page.getByRole("complementary", { name: "Export Settings" });
  const outputType = (page) => panelOf(page).getByRole("combobox", { name: "Output type" });
  const optionValues = (select) => select.locator("option").evaluateAll((options) => options.map((o) => o.value || `[${o.textContent}]`));

  test("the panel shows only what fits every file of a mixed batch", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([
      { name: "clip.mp4", mimeType: "video/mp4", buffer: makeMp4(media, 1) },
      { name: "gradient.png", mimeType: "image/png", buffer: makePng() },
      { name: "tone.wav", mimeType: "audio/wav", buffer: makeWav() },
    ]);
    const panel = panelOf(page);

    // Video, image and WAV share no output: only the disabled "Per-file formats".
    assert.deepEqual(await optionValues(outputType(page)), ["[Per-file formats]"]);
    await panel.getByText("Available exports depend on this browser’s codecs.").waitFor();
    await panel.getByText("Edit a file to see options for its output format.").waitFor();
    for (const absent of ["Quality / compression", "Resize / crop selected files", "Advanced video", "Advanced audio"]) {
      assert.equal(await panel.getByText(absent).count(), 0, `${absent} is offered for a mixed batch`);
    }

    // Without the WAV every file has a picture: Video (no GIF with one still image) and Image.
    await page.getByRole("button", { name: "Actions for tone.wav" }).click();
    await page.getByRole("menuitem", { name: "Disable file" }).click();
    await panel.getByText("Resize / crop selected files").waitFor();
    assert.deepEqual(await optionValues(outputType(page)), ["[Per-file formats]", "mp4", "webm", "png", "jpg", "webp", "avif", "ico"]);

    // One format for both: the quality slider and the JPEG note appear, the per-file entry goes.
    await outputType(page).selectOption("jpg");
    await panel.getByRole("slider", { name: "Quality / compression" }).waitFor();
    await panel.getByText("JPEG flattens transparent areas onto the background color (white by default for photos).").waitFor();
    assert.equal(await panel.getByText("Video to image").count(), 0, "video to image needs every file to be a video");
    assert.deepEqual((await optionValues(outputType(page)))[0], "mp4");
    await page.getByRole("button", { name: "Rename output for gradient.png" }).filter({ hasText: "gradient-corvelo.jpg" }).waitFor();

    // Lossless WebP leaves no quality setting to show.
    await outputType(page).selectOption("webp");
    await panel.getByRole("checkbox", { name: "Lossless WebP" }).check();
    await panel.getByText("Edit a file to see options for its output format.").waitFor();
    assert.equal(await panel.getByRole("slider", { name: "Quality / compression" }).count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("two images exported as WebP arrive as one ZIP download with their planned names", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([
      { name: "a.png", mimeType: "image/png", buffer: makePng(64, 48, 40) },
      { name: "b.png", mimeType: "image/png", buffer: makePng(48, 64, 200) },
    ]);
    await outputType(page).selectOption("webp");
    await page.getByRole("button", { name: "Rename output for b.png" }).filter({ hasText: "b-corvelo.webp" }).waitFor();

    const exportButton = page.getByRole("button", { name: "Export 2 files" });
    const downloading = page.waitForEvent("download", { timeout: 60_000 });
    await exportButton.click();
    const download = await downloading;
    assert.equal(download.suggestedFilename(), "corvelo-exports.zip");
    const zip = readFileSync(await download.path());
    assert.deepEqual(zipEntryNames(zip), ["a-corvelo.webp", "b-corvelo.webp"]);
    await page.getByRole("status").filter({ hasText: "2 of 2 exports complete." }).waitFor();
    await page.getByRole("button", { name: "Download completed exports (ZIP)" }).waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("an export clicked while the change before it is still on its way exports the change", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([
      { name: "a.png", mimeType: "image/png", buffer: makePng(64, 48, 40) },
      { name: "b.png", mimeType: "image/png", buffer: makePng(48, 64, 200) },
    ]);
    // The change of type reaches the core late, as on a busy machine; the
    // export is clicked before it has arrived.
    await page.route("**/ipc/changeItemSettings*", async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 800));
      await route.continue();
    });
    const downloading = page.waitForEvent("download", { timeout: 60_000 });
    await outputType(page).selectOption("webp");
    await page.getByRole("button", { name: "Export 2 files" }).click();
    const download = await downloading;
    assert.deepEqual(zipEntryNames(readFileSync(await download.path())), ["a-corvelo.webp", "b-corvelo.webp"]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a renamed video converts with a new width, and a second run can be cancelled", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([{ name: "clip.mp4", mimeType: "video/mp4", buffer: makeMp4(media, 12) }]);
    const panel = panelOf(page);
    assert.equal(await outputType(page).inputValue(), "mp4");
    assert.ok((await outputType(page).locator("option:checked").innerText()).endsWith("(Original)"));

    // Rename this one output; the live preview shows the name before it is saved.
    await page.getByRole("button", { name: "Rename output for clip.mp4" }).click();
    const dialog = page.getByRole("dialog", { name: "Edit output filename" });
    const field = dialog.getByRole("textbox", { name: "Name for clip.mp4" });
    assert.equal(await field.inputValue(), "clip-corvelo");
    await field.fill("holiday: take 1");
    await dialog.getByText("holiday- take 1.mp4", { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.getByRole("button", { name: "Rename output for clip.mp4" }).filter({ hasText: "holiday- take 1.mp4" }).waitFor();

    await panel.getByText("Resize / crop selected files").click();
    await panel.getByRole("combobox", { name: "Batch resize by" }).selectOption("width");
    await panel.getByRole("spinbutton", { name: "Batch output width" }).fill("160");
    await page.waitForFunction(() => document.querySelector('[aria-label="Batch output width"]')?.value === "160");

    const downloading = page.waitForEvent("download", { timeout: 120_000 });
    await page.getByRole("button", { name: "Export 1 file" }).click();
    const download = await downloading;
    assert.equal(download.suggestedFilename(), "holiday- take 1.mp4");
    assert.equal(videoWidth(await download.path()), 160);

    // A second run, cancelled while it converts: no save starts. It is made
    // large enough to be still converting when the click arrives.
    await panel.getByRole("spinbutton", { name: "Batch output width" }).fill("1920");
    await page.waitForFunction(() => document.querySelector('[aria-label="Batch output width"]')?.value === "1920");
    await page.getByRole("button", { name: "Export 1 file" }).click();
    await page.getByRole("button", { name: "Cancel export" }).click();
    await page.getByRole("status").filter({ hasText: "Export cancelled; no automatic save started." }).waitFor({ timeout: 60_000 });
    await page.getByRole("button", { name: "Export 1 file" }).waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });
});
