// Browser test of the workspace screen against `corvelo serve`: adding files
// through the browser's file chooser, the Batch Editor and its queue rows,
// reordering, deleting with undo, the File Editor, a built-in sample and the
// processing log. Controls are found by role and accessible name, as a person
// using a screen reader would find them.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { endSession, makeClip, makePng, makeWav, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };

async function rowOrder(page) {
  const names = await page.getByRole("button", { name: /^Reorder / }).evaluateAll((grips) => grips.map((g) => g.getAttribute("aria-label")));
  return names.map((name) => name.slice("Reorder ".length));
}

async function waitForOrder(page, expected) {
  const deadline = Date.now() + 10_000;
  let order;
  while (Date.now() < deadline) {
    order = await rowOrder(page);
    if (JSON.stringify(order) === JSON.stringify(expected)) return;
    await page.waitForTimeout(50);
  }
  assert.deepEqual(order, expected, "queue order");
}

describe("Corvelo workspace", () => {
  let session;
  let server;
  let context;
  let media;

  before(async () => {
    session = await startSession({ viewport: { width: 1180, height: 900 } }, 15_000);
    ({ server, context } = session);
    media = mkdtempSync(join(tmpdir(), "corvelo-workspace-test-"));
  });

  after(async () => {
    await endSession(session);
    rmSync(media, { recursive: true, force: true });
  });

  test("add, reorder, delete and undo, edit one file, add a sample, read the log", TEST_TIMEOUT, async (t) => {
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`uncaught: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console error: ${message.text()}`);
    });
    await page.goto(`${server.origin}/`);
    await page.getByRole("heading", { name: "A quick change." }).waitFor();
    assert.equal(await page.getByRole("navigation", { name: "Workspace breadcrumb" }).count(), 0, "the empty workspace has no header");

    await t.test("two files chosen in the browser become two rows of the Batch Editor", async () => {
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("button", { name: "Choose files" }).click();
      await (await chooser).setFiles([
        { name: "tone.wav", mimeType: "audio/wav", buffer: makeWav() },
        { name: "gradient.png", mimeType: "image/png", buffer: makePng() },
      ]);
      await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
      await waitForOrder(page, ["tone.wav", "gradient.png"]);
      assert.equal(await page.getByRole("button", { name: "2 Files", exact: true }).getAttribute("aria-expanded"), "true");

      const thumbnail = page.getByRole("img", { name: "Preview of gradient.png" });
      await thumbnail.waitFor();
      await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await thumbnail.elementHandle());
      assert.equal(await page.getByRole("img", { name: "Preview of tone.wav" }).count(), 0, "audio has no picture thumbnail");
      assert.equal(await page.getByRole("status").first().innerText(), "", "the additions reported a problem");
    });

    await t.test("Arrow Down on a grip moves the file one place and keeps the focus on its grip", async () => {
      const grip = page.getByRole("button", { name: "Reorder tone.wav" });
      assert.equal(await grip.getAttribute("title"), "Drag to reorder · arrow keys to move");
      await grip.focus();
      await page.keyboard.press("ArrowDown");
      await waitForOrder(page, ["gradient.png", "tone.wav"]);
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Reorder tone.wav");
      await page.keyboard.press("ArrowDown"); // already last: nothing happens
      await page.waitForTimeout(200);
      assert.deepEqual(await rowOrder(page), ["gradient.png", "tone.wav"]);
    });

    await t.test("a row dragged by its grip trades places once the pointer passes the other row's middle", async () => {
      const grip = page.getByRole("button", { name: "Reorder tone.wav" });
      const gripBox = await grip.boundingBox();
      const target = await page.getByRole("listitem").filter({ has: page.getByRole("button", { name: "Reorder gradient.png" }) }).boundingBox();
      const x = gripBox.x + gripBox.width / 2;
      const middle = target.y + target.height / 2;
      await page.mouse.move(x, gripBox.y + gripBox.height / 2);
      await page.mouse.down();
      await page.mouse.move(x, middle + 6, { steps: 6 }); // inside the row, still below its middle
      await page.waitForTimeout(200);
      assert.deepEqual(await rowOrder(page), ["gradient.png", "tone.wav"]);
      await page.mouse.move(x, middle - 2, { steps: 2 });
      await waitForOrder(page, ["tone.wav", "gradient.png"]);
      await page.mouse.up();
      // The grip keeps the focus, so the arrow keys can put the file back.
      await page.keyboard.press("ArrowDown");
      await waitForOrder(page, ["gradient.png", "tone.wav"]);
    });

    await t.test("the row menu disables a file, and deleting it can be undone with Control+Z", async () => {
      const menuButton = page.getByRole("button", { name: "Actions for tone.wav" });
      assert.equal(await menuButton.getAttribute("title"), "File actions");
      await menuButton.click();
      const menu = page.getByRole("menu", { name: "Corvelo actions" });
      assert.deepEqual(await menu.getByRole("menuitem").allInnerTexts(), ["Edit file", "Download original", "Convert & export", "Disable file", "Delete from queue"]);
      // The first entry takes the focus.
      await page.waitForFunction(() => document.activeElement?.textContent === "Edit file");
      await page.keyboard.press("ArrowUp"); // wraps to the last entry
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Delete from queue");
      await page.keyboard.press("Escape");
      assert.equal(await menu.count(), 0, "Escape closes the menu");
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Actions for tone.wav");

      await menuButton.click();
      await menu.getByRole("menuitem", { name: "Disable file" }).click();
      await page.getByText("Not selected", { exact: true }).waitFor();
      await menuButton.click();
      await menu.getByRole("menuitem", { name: "Enable file" }).click();
      await page.getByText("Not selected", { exact: true }).waitFor({ state: "detached" });

      await menuButton.click();
      await menu.getByRole("menuitem", { name: "Delete from queue" }).click();
      await page.getByText("Deleted tone.wav.", { exact: true }).waitFor();
      await waitForOrder(page, ["gradient.png"]);
      assert.equal(await page.getByRole("button", { name: "Undo" }).getAttribute("title"), "Undo deletion (Ctrl/⌘+Z)");
      assert.equal(await page.getByRole("button", { name: "Dismiss deletion notification" }).getAttribute("title"), "Dismiss");

      await page.keyboard.press("Control+z");
      await waitForOrder(page, ["gradient.png", "tone.wav"]);
      await page.getByText("Deleted tone.wav.", { exact: true }).waitFor({ state: "detached" });
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Actions for tone.wav");
    });

    await t.test("a double click opens the File Editor; Batch goes back", async () => {
      await page.getByText("gradient.png", { exact: true }).dblclick();
      await page.getByRole("heading", { name: "File Editor" }).waitFor();
      const back = page.getByRole("navigation", { name: "Workspace breadcrumb" }).getByRole("button", { name: "Back to batch" });
      assert.equal(await back.innerText(), "Batch");
      await back.click();
      await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    });

    await t.test("a built-in sample from the add panel joins the queue and the panel closes itself", async () => {
      await page.getByRole("button", { name: "Add files" }).click();
      const panel = page.getByRole("dialog", { name: "Add files" });
      await panel.waitFor();
      assert.equal(await panel.getByRole("link", { name: "Sample credits" }).getAttribute("href"), "/sample-credits.html");
      const picker = panel.getByRole("combobox", { name: "Add sample files" });
      await picker.locator("option", { hasText: "Bouncing ball · GIF" }).waitFor({ state: "attached" });
      await picker.selectOption({ label: "Bouncing ball · GIF" });
      await panel.waitFor({ state: "hidden" });
      await waitForOrder(page, ["gradient.png", "tone.wav", "bouncing-ball.gif"]);
      await page.getByRole("img", { name: "Preview of bouncing-ball.gif" }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Add files" }).evaluate((b) => b === document.activeElement), true, "the focus returns to the add button");

      await page.getByRole("button", { name: "3 Files", exact: true }).click();
      const summary = page.getByRole("list", { name: "Files in this batch" });
      await summary.waitFor();
      assert.match(await summary.innerText(), /bouncing-ball\.gif\s+GIF · \d+:\d\d\.\d/);
      await page.getByRole("button", { name: "3 Files", exact: true }).click();
      await page.getByRole("button", { name: "Reorder gradient.png" }).waitFor();
    });

    await t.test("the processing log opens and shows its entries", async () => {
      await page.getByRole("button", { name: "Processing log", expanded: false }).click();
      await page.getByRole("button", { name: "Processing log", expanded: true }).waitFor();
      await page.getByText("Run a request to see where it goes, what comes back, and any reported token usage.").waitFor();
      // A download report is what writes to the log from this screen.
      await page.evaluate(() =>
        fetch(`/ipc/showMessage?page=${document.documentElement.dataset.corveloPage}`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ text: "Download started: gradient.png" }),
        }),
      );
      await page.getByRole("button", { name: "Processing log (1)" }).waitFor();
      const entry = page.getByRole("listitem").filter({ hasText: "Download started: gradient.png" });
      assert.match(await entry.innerText(), /On device/);
    });

    await t.test("another tab, the diagnostics page and stray loads leave this page's workspace alone", async () => {
      const rows = await rowOrder(page);
      assert.ok(rows.length > 0);
      const other = await context.newPage();
      await other.goto(`${server.origin}/`);
      await other.getByRole("heading", { name: "A quick change." }).waitFor();
      await other.goto(`${server.origin}/?lab=1`);
      // What an <img> on another site sends: no cookie, the start page.
      await fetch(`${server.origin}/`);
      await fetch(`${server.origin}/?key=wrong`);
      await other.close();
      await page.getByRole("button", { name: "Processing log (1)" }).waitFor();
      assert.deepEqual(await rowOrder(page), rows);
      // A reload starts afresh.
      await page.reload();
      await page.getByRole("heading", { name: "A quick change." }).waitFor();
    });

    assert.deepEqual(problems, [], "the page reported errors");
    await page.close();
  });

  test("a long file name is cut in its row, whose facts keep one line each", TEST_TIMEOUT, async () => {
    const clip = makeClip(media, "clip.mp4", 2, true);
    const short = "a.mp4";
    const long = `${"Quarterly_product_demo_recording_final_version_with_captions_".repeat(2).slice(0, 90)}.mp4`;
    const { page, problems } = await openWithFiles(context, server.origin, [
      { name: short, mimeType: "video/mp4", buffer: clip },
      { name: long, mimeType: "video/mp4", buffer: clip },
    ]);
    const details = (name) => page.getByRole("group", { name: `Original to output details for ${name}`, exact: true });
    // The background estimates fill in the output sizes, the longest texts of the rows.
    for (const name of [short, long]) await details(name).getByText(/^≈ /).waitFor({ timeout: 30_000 });

    const geometry = (group) =>
      group.evaluate((element) => {
        // How many lines a cell's text takes: the height of its text over the height of one line.
        const lines = (cell) => {
          const range = document.createRange();
          range.selectNodeContents(cell);
          const boxes = [...range.getClientRects()].filter((box) => box.width > 0);
          const top = Math.min(...boxes.map((box) => box.top));
          const bottom = Math.max(...boxes.map((box) => box.bottom));
          return Math.round((bottom - top) / Math.max(...boxes.map((box) => box.height)));
        };
        const cells = element.querySelectorAll(
          ".comparison-rows__row:not(.comparison-rows__head) > :is(.comparison-rows__source, .comparison-rows__output)",
        );
        const name = element.querySelector(".comparison-rows__head strong");
        const rename = element.querySelector("button");
        return {
          lines: [...cells].filter((cell) => cell.textContent.trim() !== "").map((cell) => [cell.textContent, lines(cell)]),
          rowHeight: element.closest("li").getBoundingClientRect().height,
          lineHeight: name.getBoundingClientRect().height,
          nameCut: name.scrollWidth > name.clientWidth,
          nameTitle: name.title,
          renameWidth: rename.getBoundingClientRect().width,
        };
      });
    const shortRow = await geometry(details(short));
    const longRow = await geometry(details(long));
    for (const [text, count] of longRow.lines) assert.equal(count, 1, `"${text}" takes ${count} lines`);
    assert.ok(longRow.rowHeight <= shortRow.rowHeight + longRow.lineHeight, `rows of ${longRow.rowHeight} and ${shortRow.rowHeight} px`);
    assert.equal(longRow.nameCut, true, "the long name is cut");
    assert.equal(longRow.nameTitle, long);
    assert.ok(longRow.renameWidth >= 120, `the rename button is ${longRow.renameWidth} px wide`);
    assert.equal(await page.getByRole("button", { name: `Rename output for ${long}` }).count(), 1);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a refused file is reported in view, above the floating save panel, in one status region", TEST_TIMEOUT, async () => {
    const refusal = "notes.txt: Error: Input has an unsupported or unrecognizable format.";
    const pictures = [1, 2, 3, 4].map((n) => ({ name: `picture-${n}.png`, mimeType: "image/png", buffer: makePng(64, 48, n * 40) }));
    const text = { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("hello\n") };
    const { page, problems } = await openWithFiles(context, server.origin, [...pictures, text]);
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    const status = page.getByRole("status").filter({ hasText: refusal });
    await status.waitFor();
    assert.equal(await status.count(), 1, "the refusal is in one status region");
    assert.ok(await page.evaluate(() => document.documentElement.scrollHeight > window.innerHeight), "the page is taller than the window");

    const line = await status.boundingBox();
    const panel = await page.getByRole("region", { name: "Save file panel" }).boundingBox();
    const viewport = page.viewportSize();
    assert.ok(line.y >= 0 && line.y + line.height <= viewport.height, `the message line spans ${line.y}–${line.y + line.height} px`);
    assert.ok(line.y + line.height <= panel.y, "the message line stays clear of the save panel");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
