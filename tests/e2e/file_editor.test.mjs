// Browser test of the File Editor against `corvelo serve`: trimming a clip by
// its number field and a handle's keys, turning it into a GIF and checking the
// downloaded file's length; the encoded preview frame and the size estimate
// after a change; the image duration of a picture shown as video; and the
// export button staying within reach however tall the settings grow.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/file_editor.test.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, makeClip, makePng, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 240_000 };
const VIEWPORT = { width: 1180, height: 900 };

function probeDuration(file) {
  return Number(execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file], { encoding: "utf8" }).trim());
}


describe("Corvelo File Editor", () => {
  let session;
  let server;
  let context;
  let media;

  before(async () => {
    media = mkdtempSync(join(tmpdir(), "corvelo-editor-test-"));
    session = await startSession({ viewport: VIEWPORT, acceptDownloads: true }, 20_000);
    ({ server, context } = session);
  });

  after(async () => {
    await endSession(session);
    if (media) rmSync(media, { recursive: true, force: true });
  });

  /** A fresh workspace holding the given files, chosen through the page's file chooser. */
  async function workspaceWith(files) {
    const { page, problems } = await openWithFiles(context, server.origin, files);
    await page.getByRole("heading", { name: files.length === 1 ? "File Editor" : "Batch Editor" }).waitFor();
    if (files.length > 1) for (const file of files) await page.getByRole("button", { name: `Reorder ${file.name}` }).waitFor();
    return { page, problems };
  }

  const panelOf = (page) => page.getByRole("complementary", { name: "Export Settings" });
  const tabsOf = (editor) => editor.getByRole("group", { name: "Editing tools" }).getByRole("button");
  const pressedTab = (editor) => editor.getByRole("group", { name: "Editing tools" }).locator('[aria-pressed="true"]').innerText();

  test("a 30 s clip trimmed to 5 s in the File Editor downloads as a 5 s GIF", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([{ name: "clip.mp4", mimeType: "video/mp4", buffer: makeClip(media, "clip.mp4", 30, false) }]);
    const editor = page.getByRole("region", { name: "Editing clip.mp4" });
    await editor.getByRole("heading", { name: "clip.mp4" }).waitFor();
    assert.equal(await editor.getByRole("button", { name: "Remove file" }).getAttribute("title"), "Remove file");
    // A silent video: no Audio tab, and the trim editor first.
    assert.deepEqual(await tabsOf(editor).allInnerTexts(), ["Trim", "Resize"]);
    assert.equal(await pressedTab(editor), "Trim");

    // The end by its number field, then one hundredth back with the end handle's arrow key.
    const endField = editor.getByRole("spinbutton", { name: "End · seconds" });
    const endHandle = editor.getByRole("slider", { name: "Trim end" });
    await endField.fill("5.01");
    await page.waitForFunction((handle) => handle.getAttribute("aria-valuenow") === "5.01", await endHandle.elementHandle());
    await endHandle.focus();
    await page.keyboard.press("ArrowLeft");
    await page.waitForFunction((handle) => handle.getAttribute("aria-valuenow") === "5", await endHandle.elementHandle());
    assert.equal(await endHandle.getAttribute("aria-valuetext"), "5.00 seconds");
    await editor.getByText(/Selected 5\.00 s$/).waitFor();
    assert.equal(await endField.inputValue(), "5");

    // GIF output: the tabs follow (a GIF has no sound, but a background), the trim stays.
    await panelOf(page).getByRole("combobox", { name: "Output type" }).selectOption("gif");
    await page.getByRole("button", { name: "Rename output for clip.mp4" }).filter({ hasText: ".gif" }).waitFor();
    await page.waitForFunction(
      () => Array.from(document.querySelectorAll('[aria-label="Editing tools"] button')).map((b) => b.textContent).join() === "Trim,Resize,Background",
    );
    await editor.getByText(/Selected 5\.00 s$/).waitFor();

    // The Resize tool for a GIF: even sizes up to 640 wide.
    await tabsOf(editor).filter({ hasText: "Resize" }).click();
    await page.waitForFunction(() => document.querySelector('[aria-label="Editing tools"] [aria-pressed="true"]')?.textContent === "Resize");
    const resizeBy = editor.getByRole("combobox", { name: "Resize by" });
    await resizeBy.selectOption("both");
    const width = editor.getByRole("spinbutton", { name: "Output width · pixels" });
    await width.waitFor();
    assert.deepEqual(await width.evaluate((input) => [input.min, input.step, input.max]), ["2", "2", "640"]);
    assert.equal(await width.inputValue(), "320");
    await editor.getByText("Fit preserves proportions and adds padding where needed.").waitFor();
    await resizeBy.selectOption("original");
    await editor.getByText("Original dimensions are kept. Choose width, height, or both to resize.").waitFor();

    const downloading = page.waitForEvent("download", { timeout: 120_000 });
    await page.getByRole("button", { name: "Export file" }).click();
    const download = await downloading;
    assert.equal(download.suggestedFilename(), "clip-corvelo.gif");
    const seconds = probeDuration(await download.path());
    assert.ok(Math.abs(seconds - 5) <= 0.25, `the GIF lasts ${seconds} s`);
    await editor.getByText("Complete", { exact: true }).waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("after a change the encoded output frame shows beside the original, with an estimated size", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([{ name: "short.mp4", mimeType: "video/mp4", buffer: makeClip(media, "short.mp4", 4, false) }]);
    const editor = page.getByRole("region", { name: "Editing short.mp4" });
    await editor.getByRole("spinbutton", { name: "End · seconds" }).fill("3");
    await editor.getByText(/Selected 3\.00 s$/).waitFor();

    await editor.getByRole("group", { name: "Preview layout" }).getByRole("button", { name: "View original and output side by side" }).click();
    const stage = editor.getByRole("region", { name: "Video preview" });
    const output = stage.getByRole("img", { name: "Encoded output frame" });
    await output.waitFor({ timeout: 60_000 });
    await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await output.elementHandle());
    await stage.getByRole("img", { name: "Original frame" }).waitFor();

    const sizes = editor.getByRole("region", { name: "Size comparison" });
    await sizes.getByText("Estimated output", { exact: true }).waitFor();
    await sizes.getByText(/^≈ \d/).waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the size comparison keeps its height while a new estimate is on its way", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([{ name: "wide.png", mimeType: "image/png", buffer: makePng(1200, 900) }]);
    const editor = page.getByRole("region", { name: "Editing wide.png" });
    const sizes = editor.getByRole("region", { name: "Size comparison" });
    await editor.getByRole("combobox", { name: "Resize by" }).selectOption("width");
    await sizes.getByText("estimated", { exact: false }).waitFor();
    // Every state the box passes through, from the change until the new estimate is shown.
    await sizes.evaluate((box) => {
      window.sizeStates = [];
      new MutationObserver(() => window.sizeStates.push({ height: box.offsetHeight, text: box.innerText }))
        .observe(box, { subtree: true, childList: true, characterData: true });
      window.sizeStates.push({ height: box.offsetHeight, text: box.innerText });
    });
    await editor.getByRole("spinbutton", { name: "Output width · pixels" }).fill("600");
    await page.waitForFunction(() => window.sizeStates.some((state) => state.text.includes("Calculating")));
    await page.waitForFunction(() => !document.querySelector("[aria-label='Editing wide.png'] [aria-label='Size comparison']").innerText.includes("Calculating"));
    const states = await page.evaluate(() => window.sizeStates);
    // What sits below (the tools, the export button) does not move while the estimate is on its way.
    assert.deepEqual([...new Set(states.map((state) => state.height))], [states[0].height], JSON.stringify(states));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a picture shown as video: its duration button, the dialog and the batch default", TEST_TIMEOUT, async () => {
    const { page, problems } = await workspaceWith([{ name: "still.png", mimeType: "image/png", buffer: makePng(64, 48) }]);
    const editor = page.getByRole("region", { name: "Editing still.png" });
    const panel = panelOf(page);
    // A still image never shows the trim editor.
    assert.deepEqual(await tabsOf(editor).allInnerTexts(), ["Resize", "Background"]);
    assert.equal(await pressedTab(editor), "Resize");
    assert.equal(await panel.getByRole("spinbutton", { name: "Image default duration (seconds)" }).count(), 0);

    await panel.getByRole("combobox", { name: "Output type" }).selectOption("mp4");
    const durationButton = editor.getByRole("button", { name: "Change image duration for still.png: 1.00 second" });
    await durationButton.waitFor();
    assert.equal(await durationButton.innerText(), "1.00 s");
    assert.equal(await durationButton.getAttribute("title"), "Edit image duration");
    const defaultField = panel.getByRole("spinbutton", { name: "Image default duration (seconds)" });
    assert.equal(await defaultField.inputValue(), "1");
    const info = panel.getByRole("button", { name: "About image default duration" });
    await info.click();
    await panel.getByText("How long each still image plays in its own video. Click its duration to override the default.").waitFor();

    await durationButton.click();
    const dialog = page.getByRole("dialog", { name: "Image duration" });
    const field = dialog.getByRole("spinbutton", { name: "Image duration for still.png" });
    await field.waitFor();
    assert.equal(await field.evaluate((input) => input === document.activeElement), true, "the duration field takes the focus");
    assert.equal(await dialog.getByRole("button", { name: /^Use default/ }).count(), 0, "no own duration yet");
    await field.fill("10.01");
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.waitForTimeout(300);
    assert.equal(await dialog.isVisible(), true, "10.01 s is refused");
    await field.fill("2.5");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "detached" });
    await editor.getByRole("button", { name: "Change image duration for still.png: 2.50 seconds" }).waitFor();
    assert.equal(await defaultField.inputValue(), "1", "an own duration leaves the default alone");

    // Back to the default through the dialog's alternate action.
    await editor.getByRole("button", { name: /^Change image duration for still\.png/ }).click();
    await dialog.getByRole("button", { name: "Use default (1.00 s)" }).click();
    await dialog.waitFor({ state: "detached" });
    await durationButton.waitFor();

    // The default field: a valid number applies, an invalid one reverts when the field is left.
    await defaultField.fill("3");
    await editor.getByRole("button", { name: "Change image duration for still.png: 3.00 seconds" }).waitFor();
    await defaultField.fill("12");
    await defaultField.blur();
    await page.waitForFunction((input) => input.value === "3", await defaultField.elementHandle());
    assert.deepEqual(problems, []);
    await page.close();
  });

  /**
   * Presses the export button with the mouse where it is on screen at the
   * page's top or bottom (the mouse does not scroll), and waits for the run's download.
   */
  async function exportFrom(page, label, place) {
    await page.evaluate((top) => window.scrollTo(0, top ? 0 : document.documentElement.scrollHeight), place === "top");
    await page.waitForTimeout(200);
    const button = page.getByRole("button", { name: label, exact: true });
    await page.waitForFunction((element) => !element.disabled, await button.elementHandle());
    const box = await button.boundingBox();
    const inView = box.y >= 0 && box.y + box.height <= VIEWPORT.height + 1; // layout is in fractions of a pixel
    assert.ok(inView, `${place}: the export button is out of view at y ${box.y}`);
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const hit = await page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.closest("button")?.getAttribute("aria-label") ?? null, [x, y]);
    assert.equal(hit, label, `${place}: something lies over the export button`);
    const downloading = page.waitForEvent("download", { timeout: 120_000 });
    await page.mouse.click(x, y);
    await downloading;
    await button.waitFor();
  }

  /** Opens every disclosure of the "Export Settings" panel. */
  async function openEverySection(panel) {
    const closed = panel.locator("details:not([open]) > summary");
    while ((await closed.count()) > 0) await closed.first().click();
  }

  test("at 1180 × 900 with every settings section open the export button can be clicked at the top and the bottom", TEST_TIMEOUT, async () => {
    const clip = makeClip(media, "tone.mp4", 1, true);
    const { page, problems } = await workspaceWith([{ name: "tone.mp4", mimeType: "video/mp4", buffer: clip }]);
    const panel = panelOf(page);
    await panel.getByText("Advanced audio").waitFor();
    await openEverySection(panel);
    await panel.getByRole("combobox", { name: "Video bitrate mode" }).selectOption("custom");
    await panel.getByRole("spinbutton", { name: "Output video bitrate · kb/s" }).waitFor();
    assert.ok(
      await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight + 200),
      "the File Editor with every section open is taller than the window",
    );
    await exportFrom(page, "Export file", "top");
    await exportFrom(page, "Export file", "bottom");

    // Docked, the panel stays below the editors; docking brings its toggle into view.
    await page.evaluate(() => window.scrollTo(0, 0));
    const dock = page.getByRole("button", { name: "Dock save panel" });
    assert.equal(await dock.getAttribute("title"), "Keep below the editor panels");
    await dock.click();
    const float = page.getByRole("button", { name: "Float save panel" });
    await float.waitFor();
    assert.equal(await float.getAttribute("title"), "Float while scrolling");
    await page.waitForFunction(() => window.scrollY > 0);
    const box = await float.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= VIEWPORT.height + 1, `the toggle is in view after docking (y ${box.y})`);
    await float.click();
    await dock.waitFor();
    assert.deepEqual(problems, []);
    await page.close();

    // The Batch Editor with "Width and height" and "Advanced video" open.
    const batch = await workspaceWith([
      { name: "one.mp4", mimeType: "video/mp4", buffer: clip },
      { name: "two.mp4", mimeType: "video/mp4", buffer: clip },
    ]);
    const batchPanel = panelOf(batch.page);
    await batchPanel.getByText("Resize / crop selected files").waitFor();
    await openEverySection(batchPanel);
    await batchPanel.getByRole("combobox", { name: "Batch resize by" }).selectOption("both");
    await batchPanel.getByRole("combobox", { name: "Batch fit to dimensions" }).waitFor();
    await exportFrom(batch.page, "Export 2 files", "top");
    await exportFrom(batch.page, "Export 2 files", "bottom");
    assert.deepEqual(batch.problems, []);
    await batch.page.close();
  });
});
