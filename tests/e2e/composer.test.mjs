// Browser test of the assistant composer against `corvelo serve`: a size
// limit over three stills in the Batch Editor, a GIF meme made from a clip
// and exported, a revised request that replays the one after it, and a
// generative edit through the stand-in editing provider that uploads nothing
// until it is confirmed.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/composer.test.mjs

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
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

/** The stand-in editing provider, answering uploads with the picture sent. */
function startProvider() {
  const script = join(dirname(fileURLToPath(import.meta.url)), "..", "stand-ins", "image_edit_provider.mjs");
  const child = spawn(process.execPath, [script], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    child.once("exit", () => reject(new Error("the stand-in provider exited early")));
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text) => {
      out += text;
      const newline = out.indexOf("\n");
      if (newline === -1) return;
      child.stdout.removeAllListeners("data");
      child.stdout.resume();
      const base = out.slice(0, newline).trim();
      resolve({ child, base, uploads: async () => (await (await fetch(new URL("/requests", base))).json()) });
    });
  });
}

describe("Ask Corvelo AI: generative edit", () => {
  let provider;
  let session;

  before(async () => {
    provider = await startProvider();
    session = await startSession({ viewport: VIEWPORT }, 20_000, {
      CORVELO_IMAGE_EDIT_URL: provider.base,
      CORVELO_IMAGE_EDIT_KEY: "stand-in-key",
      CORVELO_IMAGE_EDIT_MODEL: "stand-in",
      CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP: "1",
    });
  });

  after(async () => {
    await endSession(session);
    provider?.child.kill();
  });

  test("nothing is uploaded until confirmed; the edit is then compared in place and kept", TEST_TIMEOUT, async () => {
    const still = { name: "sky.png", mimeType: "image/png", buffer: makePng(320, 240, 200) };
    const { page, problems } = await openWithFiles(session.context, session.server.origin, [still]);
    await page.getByRole("heading", { name: "File Editor" }).waitFor();
    const composer = page.getByRole("region", { name: "Ask Corvelo AI" });
    const confirm = composer.getByRole("group", { name: "Confirm generative edit" });
    const request = async () => {
      const field = composer.getByRole("textbox", { name: "What should the output do?" });
      await field.fill("replace the sky with a sunset");
      await field.press("Enter");
      await confirm.getByRole("button", { name: "Upload and edit" }).and(page.locator(":enabled")).waitFor({ timeout: 30_000 });
    };

    // Asked, then refused: the availability check went out, no picture did.
    await request();
    assert.deepEqual(await provider.uploads(), []);
    await confirm.getByRole("button", { name: "Cancel" }).click();
    await confirm.waitFor({ state: "detached" });
    assert.deepEqual(await provider.uploads(), []);

    // Asked again and confirmed: one upload of the picture with the prompt.
    await request();
    await confirm.getByRole("button", { name: "Upload and edit" }).click();
    await composer.getByText("Edited preview ready to review").waitFor({ timeout: 120_000 });
    const uploads = await provider.uploads();
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].authorization, "Bearer stand-in-key");
    const fields = Object.fromEntries(uploads[0].fields.map((field) => [field.name, field]));
    assert.equal(fields.image.type, "image/png");
    assert.ok(fields.prompt !== undefined, JSON.stringify(uploads[0].fields));

    // The File Editor's preview compares the edit with the original, and
    // nothing can be exported until it is kept or discarded.
    const stage = page.getByRole("region", { name: "Preview image area" });
    await stage.getByRole("img", { name: "Edited image preview" }).waitFor();
    await page.getByText("Edited image · keep as a new version to export it.").waitFor();
    assert.equal(await page.getByRole("button", { name: /^Export/ }).first().isDisabled(), true);

    // The panel folded itself to its summary; the keep waits beside the edit.
    await composer.getByRole("button", { name: "Ask Corvelo AI", expanded: false }).waitFor();
    const editor = page.getByRole("region", { name: "Editing sky.png" });
    await editor.getByRole("group", { name: "Edited preview" }).getByRole("button", { name: "Keep as new version" }).click();
    // The kept picture is a new item, opened in the File Editor and exportable.
    await page.getByRole("heading", { name: "sky-ai-edit.png" }).waitFor({ timeout: 60_000 });
    await stage.getByRole("img", { name: "Encoded output frame" }).waitFor({ timeout: 30_000 });
    assert.equal(await page.getByRole("button", { name: /^Export/ }).first().isDisabled(), false);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
