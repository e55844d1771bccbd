// Browser test of the media preview against `corvelo serve`: a settings
// change updates the encoded frame and the estimate; a clip plays into the
// stage's canvases and stopping it moves the position; an output smaller than
// the original covers the original's box, still, zoomed and playing; the
// comparison divider follows a mouse drag and the arrow keys; a still zooms
// by wheel and pans by keys; a GIF set to play three times loops twice before
// it stops.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/preview.test.mjs

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, makeClip, makePng, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 240_000 };
const VIEWPORT = { width: 1180, height: 900 };

describe("Corvelo media preview", () => {
  let session;
  let media;

  before(async () => {
    media = mkdtempSync(join(tmpdir(), "corvelo-preview-test-"));
    session = await startSession({ viewport: VIEWPORT }, 20_000);
  });

  after(async () => {
    await endSession(session);
    if (media) rmSync(media, { recursive: true, force: true });
  });

  async function editorWith(file) {
    const { page, problems } = await openWithFiles(session.context, session.server.origin, [file]);
    await page.getByRole("heading", { name: "File Editor" }).waitFor();
    return { page, problems, editor: page.getByRole("region", { name: `Editing ${file.name}` }) };
  }

  const panelOf = (page) => page.getByRole("complementary", { name: "Export Settings" });

  /** Both pictures lie on the same box of the screen, to the pixel. */
  async function assertSameBox(original, output, what) {
    const [a, b] = await Promise.all([original, output].map((picture) => picture.evaluate((e) => e.getBoundingClientRect().toJSON())));
    for (const side of ["left", "top", "width", "height"]) {
      assert.ok(Math.abs(a[side] - b[side]) <= 1, `${what}: ${side} of the original ${a[side]}, of the output ${b[side]}`);
    }
  }

  /** The loaded output still's address, once it has pixels. */
  async function outputStill(page, stage) {
    const output = stage.getByRole("img", { name: "Encoded output frame" });
    await output.waitFor({ timeout: 60_000 });
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await output.elementHandle());
    return output.getAttribute("src");
  }

  test("a change updates frame and estimate; playback draws into canvases and stops where it is", TEST_TIMEOUT, async () => {
    const { page, problems, editor } = await editorWith({
      name: "tone.mp4",
      mimeType: "video/mp4",
      buffer: makeClip(media, "tone.mp4", 4, true),
    });
    const stage = editor.getByRole("region", { name: "Video preview" });
    const sizes = editor.getByRole("region", { name: "Size comparison" });
    const estimate = sizes.getByText(/^≈ \d/);
    const firstStill = await outputStill(page, stage);
    await estimate.waitFor({ timeout: 60_000 });
    const firstEstimate = await estimate.innerText();

    // A much lower quality: a new frame and a smaller estimate.
    await panelOf(page).getByRole("combobox", { name: "Output type" }).selectOption("webm");
    await page.waitForFunction(
      ([img, before]) => img.getAttribute("src") !== before && img.complete && img.naturalWidth > 0,
      [await stage.getByRole("img", { name: "Encoded output frame" }).elementHandle(), firstStill],
      { timeout: 60_000 },
    );
    await page.waitForFunction(
      (before) => [...document.querySelectorAll('[aria-label="Size comparison"] *')].some((e) => /^≈ \d/.test(e.textContent ?? "") && e.textContent !== before && e.children.length === 0),
      firstEstimate,
      { timeout: 60_000 },
    );
    await stage.getByRole("img", { name: "Encoded output frame" }).waitFor();
    await page.getByText(/^Encoded WEBM frame · 320 × 240 px$/).waitFor({ timeout: 60_000 });

    // Side by side, both sides play into canvases.
    await editor.getByRole("button", { name: "View original and output side by side" }).click();
    const play = editor.getByRole("button", { name: "Play preview" });
    await page.waitForFunction((button) => !button.disabled, await play.elementHandle(), { timeout: 60_000 });
    await play.click();
    const pause = editor.getByRole("button", { name: "Pause preview" });
    await pause.waitFor();
    await page.waitForFunction(
      () => {
        const canvases = [...document.querySelectorAll('[aria-label="Video preview"] canvas')];
        return canvases.length === 2 && canvases.every((c) => c.width === 320 && c.height === 240);
      },
      null,
      { timeout: 20_000 },
    );
    await page.getByText(/ · synchronized$/).waitFor();
    await page.waitForTimeout(1200);
    await pause.click();
    await play.waitFor();
    const position = editor.getByRole("slider", { name: "Preview position" });
    await page.waitForFunction((input) => Number(input.value) > 0.5, await position.elementHandle(), { timeout: 10_000 });
    assert.equal(await stage.locator("canvas").count(), 0, "stills again once stopped");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a smaller output covers the original's box; the divider follows a drag and the keys; a still zooms by wheel and pans by keys", TEST_TIMEOUT, async () => {
    const { page, problems, editor } = await editorWith({ name: "still.png", mimeType: "image/png", buffer: makePng(1280, 720) });
    const stage = editor.getByRole("region", { name: "Preview image area" });
    await editor.getByRole("combobox", { name: "Resize by" }).selectOption("width");
    const width = editor.getByRole("spinbutton", { name: "Output width · pixels" });
    await width.fill("640");
    await width.press("Tab");
    const output = stage.getByRole("img", { name: "Encoded output frame" });
    await page.waitForFunction(() => document.querySelector('img[alt="Encoded output frame"]')?.naturalWidth === 640, null, { timeout: 60_000 });
    const original = stage.getByRole("img", { name: "Original frame" });
    await assertSameBox(original, output, "compare view");

    // A press moves the divider to the pointer, every move of the drag follows it, and so does the release.
    const divider = stage.getByRole("slider", { name: "Comparison divider" });
    const box = await divider.boundingBox();
    const at = (share) => [box.x + box.width * share, box.y + box.height / 2];
    await page.mouse.move(...at(0.2));
    await page.mouse.down();
    const seen = [Number(await divider.inputValue())];
    for (const share of [0.35, 0.5, 0.65]) {
      await page.mouse.move(...at(share), { steps: 3 });
      seen.push(Number(await divider.inputValue()));
    }
    await page.mouse.up();
    seen.push(Number(await divider.inputValue()));
    [20, 35, 50, 65, 65].forEach((expected, step) => assert.ok(Math.abs(seen[step] - expected) <= 1, `divider positions ${seen}`));
    const compare = stage.locator(".media-preview__compare");
    assert.equal(await compare.evaluate((e) => e.style.getPropertyValue("--divider")), `${seen[4]}%`);
    // Released, the control has the focus, ringed only once a key is used: the arrow keys go on from there.
    assert.equal(await divider.evaluate((e) => e === document.activeElement && !e.matches(":focus-visible")), true);
    await page.keyboard.press("ArrowRight");
    assert.equal(Number(await divider.inputValue()), seen[4] + 1);

    await editor.getByText("Scroll or pinch to zoom.", { exact: true }).waitFor();
    const stageBox = await stage.boundingBox();
    await page.mouse.move(stageBox.x + stageBox.width / 2, stageBox.y + stageBox.height / 2);
    await page.mouse.wheel(0, -200);
    const reset = editor.getByRole("button", { name: "Reset preview zoom" });
    await page.waitForFunction((button) => /^\d+%$/.test(button.textContent ?? ""), await reset.elementHandle());
    assert.equal(await reset.innerText(), `${Math.round(Math.exp(0.4) * 100)}%`);
    await editor.getByText("Scroll or pinch to zoom. Drag to pan, or focus the preview and use the arrow keys.").waitFor();
    // Zoomed in far enough that the picture is wider than its pane.
    await page.mouse.wheel(0, -1000);
    await page.waitForFunction((button) => button.textContent === "400%", await reset.elementHandle());

    const before = await original.evaluate((img) => img.style.transform);
    await stage.focus();
    await page.keyboard.press("ArrowLeft");
    const after = await original.evaluate((img) => img.style.transform);
    assert.notEqual(after, before, "the arrow key pans");
    await assertSameBox(original, output, "zoomed and panned");

    await reset.click();
    assert.equal(await reset.innerText(), "Fit");
    assert.equal(await original.evaluate((img) => img.style.transform), "");
    assert.equal(await stage.getAttribute("tabindex"), null, "unzoomed, the stage leaves the tab order");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a GIF set to play three times loops twice and then stops at its end", TEST_TIMEOUT, async () => {
    const { page, problems, editor } = await editorWith({
      name: "short.mp4",
      mimeType: "video/mp4",
      buffer: makeClip(media, "short.mp4", 1, false, "960x540"),
    });
    const panel = panelOf(page);
    await panel.getByRole("combobox", { name: "Output type" }).selectOption("gif");
    await panel.getByRole("combobox", { name: "GIF looping" }).selectOption("repeat");
    const repeat = panel.getByRole("spinbutton", { name: "GIF repeat count" });
    await repeat.fill("2");
    await repeat.blur();
    const stage = editor.getByRole("region", { name: "Video preview" });
    await outputStill(page, stage);
    // The GIF is 640 wide, less than the stage: it plays over the original's video, in its box.
    const play = editor.getByRole("button", { name: "Play preview" });
    await page.waitForFunction((button) => !button.disabled, await play.elementHandle(), { timeout: 60_000 });

    // Every start of the GIF is a fresh address; record them until playback ends.
    await page.evaluate(() => {
      window.gifStarts = new Set();
      const observer = new MutationObserver(() => {
        for (const img of document.querySelectorAll('[aria-label="Video preview"] img')) {
          if (img.src.includes("play=")) window.gifStarts.add(img.src);
        }
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["src"] });
    });
    const started = Date.now();
    await play.click();
    await editor.getByRole("button", { name: "Pause preview" }).waitFor();
    const playingGif = stage.getByRole("img", { name: "Encoded output frame" });
    await page.waitForFunction((img) => img.complete && img.naturalWidth === 640, await playingGif.elementHandle());
    await assertSameBox(stage.locator("canvas"), playingGif, "playing");
    await play.waitFor({ timeout: 20_000 });
    const seconds = (Date.now() - started) / 1000;
    assert.ok(seconds >= 2.5, `three plays of 1 s took ${seconds} s`);
    assert.equal(await page.evaluate(() => window.gifStarts.size), 3);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
