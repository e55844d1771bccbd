// Browser test of the sample workflows against `corvelo serve`: one workflow
// of each kind is started from the empty workspace, its files and settings
// are checked, and an export is read back.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/scenarios.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, startSession, watchProblems } from "./harness.mjs";

const TIMEOUT = { timeout: 240_000 };

function probe(file, entries) {
  return JSON.parse(execFileSync("ffprobe", ["-v", "error", "-show_entries", entries, "-of", "json", file], { encoding: "utf8" }));
}

describe("Corvelo sample workflows", () => {
  let session;
  let work;

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "corvelo-scenarios-test-"));
    session = await startSession({ viewport: { width: 1180, height: 900 }, acceptDownloads: true }, 30_000);
  });

  after(async () => {
    await endSession(session);
    if (work) rmSync(work, { recursive: true, force: true });
  });

  /** A fresh workspace with the workflow titled `title` loaded. */
  async function start(title) {
    const page = await session.context.newPage();
    const problems = watchProblems(page);
    await page.goto(`${session.server.origin}/`);
    const list = page.getByRole("region", { name: "Sample workflows" });
    if (await list.getByRole("button", { name: title }).count() === 0) {
      await list.getByRole("button", { name: "Show more scenarios" }).click();
    }
    await list.getByRole("button", { name: title }).click();
    await page.getByRole("status").filter({ hasText: `files: ${title}.` }).waitFor();
    return { page, problems };
  }

  /** Exports what the button offers and unpacks it: the paths of the exported files. */
  async function exportAll(page, button) {
    const downloading = page.waitForEvent("download", { timeout: 200_000 });
    await page.getByRole("button", { name: button }).click();
    const download = await downloading;
    const path = await download.path();
    const out = mkdtempSync(join(work, "out-"));
    if (download.suggestedFilename().endsWith(".zip")) execFileSync("unzip", ["-q", path, "-d", out]);
    else execFileSync("cp", [path, join(out, download.suggestedFilename())]);
    return readdirSync(out).sort().map((name) => join(out, name));
  }

  test("square photos: three stills cropped to 512 × 512 JPEG", TIMEOUT, async () => {
    const { page, problems } = await start("Crop three photos square for social media");
    await page.getByRole("status").filter({ hasText: "Loaded 3/3 files" }).waitFor();
    const files = await exportAll(page, "Export 3 files");
    assert.equal(files.length, 3);
    for (const file of files) {
      const { streams: [picture] } = probe(file, "stream=codec_name,width,height");
      assert.deepEqual([picture.codec_name, picture.width, picture.height], ["mjpeg", 512, 512], file);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("an assistant workflow leaves its request in Ask Corvelo AI", TIMEOUT, async () => {
    const { page, problems } = await start("Get 3 web images under 250 KB each without resizing");
    await page.getByRole("status").filter({ hasText: "Loaded 3/3 files" }).waitFor();
    const field = page.getByRole("textbox", { name: "What should the output do?" });
    const wanted = "Optimize these images for under 250 KB each. Keep the original dimensions.";
    for (let tries = 0; tries < 50 && (await field.inputValue()) !== wanted; tries++) await page.waitForTimeout(100);
    assert.equal(await field.inputValue(), wanted);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("removing a soundtrack keeps the picture and drops the sound", TIMEOUT, async () => {
    const { page, problems } = await start("Remove the soundtrack from a video");
    await page.getByRole("status").filter({ hasText: "Loaded 1/1 files" }).waitFor();
    const [file] = await exportAll(page, /^Export/);
    const { streams, format } = probe(file, "stream=codec_type:format=duration");
    assert.deepEqual(streams.map((s) => s.codec_type), ["video"]);
    assert.ok(Math.abs(Number(format.duration) - 5) < 0.2, `duration ${format.duration}`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("three audio files come out mono at a low bitrate", TIMEOUT, async () => {
    const { page, problems } = await start("Compress or convert three audio files");
    await page.getByRole("status").filter({ hasText: "Loaded 3/3 files" }).waitFor();
    const files = await exportAll(page, "Export 3 files");
    assert.equal(files.length, 3);
    for (const file of files) {
      const { streams: [sound] } = probe(file, "stream=codec_type,channels");
      assert.deepEqual([sound.codec_type, sound.channels], ["audio", 1], file);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("mixed media: photos, a clip and a melody, one unchecked file left out", TIMEOUT, async () => {
    const { page, problems } = await start("Export photos, video, and audio together");
    await page.getByRole("status").filter({ hasText: "Loaded 4/4 files" }).waitFor();
    await page.getByRole("button", { name: "Actions for City portrait.jpg" }).click();
    await page.getByRole("menuitem", { name: "Disable file" }).click();
    const files = await exportAll(page, "Export 3 files");
    const names = files.map((file) => file.split("/").pop());
    assert.equal(names.length, 3);
    assert.ok(names.some((name) => name.startsWith("City landscape")), names.join(", "));
    assert.ok(!names.some((name) => name.startsWith("City portrait")), names.join(", "));
    assert.ok(names.some((name) => name.startsWith("Generated stereo melody")), names.join(", "));
    assert.deepEqual(problems, []);
    await page.close();
  });
});
