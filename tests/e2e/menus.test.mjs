// Browser test of the workspace menus, the "Your files" dialog and the
// keyboard shortcuts against `corvelo serve`. The context menus replace the
// browser's own only in the desktop window, so one page plays that window by
// setting the host flag before its scripts run.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/menus.test.mjs

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { endSession, makePng, makeWav, startSession, watchProblems } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 120_000 };
const VIEWPORT = { width: 1180, height: 900 };

const menuOf = (page) => page.getByRole("menu", { name: "Corvelo actions" });

async function menuShows(page) {
  const menu = menuOf(page);
  await menu.waitFor();
  return menu.getByRole("menuitem").evaluateAll((items) => items.map((b) => (b.disabled ? `${b.textContent} (disabled)` : b.textContent)));
}

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent ?? "");
const focusedLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");

/** Uploads files as the browser's own route does, one after another. */
async function upload(page, files) {
  for (const file of files) {
    await page.evaluate(
      async ({ name, bytes }) => {
        const page = document.documentElement.dataset.corveloPage;
        const response = await fetch(`/upload?name=${encodeURIComponent(name)}&page=${page}`, {
          method: "POST",
          headers: { "Content-Type": "application/octet-stream" },
          body: new Uint8Array(bytes),
        });
        if (!response.ok) throw new Error(await response.text());
      },
      { name: file.name, bytes: [...file.buffer] },
    );
  }
}


describe("Corvelo menus, files dialog and shortcuts", () => {
  let session;
  let server;
  let context;

  before(async () => {
    session = await startSession({ viewport: VIEWPORT, acceptDownloads: true }, 15_000);
    ({ server, context } = session);
  });

  after(async () => {
    await endSession(session);
  });

  test("in a browser: the files dialog, Control+O and the row menu", TEST_TIMEOUT, async (t) => {
    const page = await context.newPage();
    const problems = watchProblems(page);
    await page.goto(`${server.origin}/`);
    await page.getByRole("heading", { name: "A quick change." }).waitFor();
    await upload(page, [{ name: "gradient.png", buffer: makePng() }]);
    await page.getByRole("heading", { name: "File Editor" }).waitFor();
    const dialog = page.getByRole("dialog", { name: "Files", exact: true });

    await t.test("Control+O opens the files dialog; unchecking the one file and Escape leave the start screen", async () => {
      await page.keyboard.press("Control+o");
      await dialog.waitFor();
      await dialog.getByRole("heading", { name: "Your files" }).waitFor();
      await dialog.getByText("Select one for a quick edit, or several for the batch workbench.").waitFor();
      assert.equal(await dialog.evaluate((d) => d.contains(document.activeElement)), true, "the dialog takes the focus");
      const box = dialog.getByRole("checkbox", { name: /gradient\.png/ });
      assert.equal(await box.isChecked(), true);
      assert.match(await dialog.locator("label").filter({ hasText: "gradient.png" }).innerText(), /Image/);
      await dialog.getByRole("button", { name: "Select none" }).click();
      await dialog.getByRole("button", { name: "Done · 0 selected" }).waitFor();
      assert.equal(await box.isChecked(), false);
      await dialog.getByRole("button", { name: "Select all" }).waitFor();
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
      await page.getByRole("heading", { name: "Choose a file to get started." }).waitFor();
    });

    await t.test("Select files: add a file inside the dialog, check one, Done opens its File Editor", async () => {
      await page.getByRole("button", { name: "Select files" }).click();
      await dialog.waitFor();
      const chooser = page.waitForEvent("filechooser");
      await dialog.getByRole("button", { name: "Add files" }).click();
      await (await chooser).setFiles([{ name: "tone.wav", mimeType: "audio/wav", buffer: makeWav() }]);
      const tone = dialog.getByRole("checkbox", { name: /tone\.wav/ });
      await tone.waitFor();
      assert.match(await dialog.locator("label").filter({ hasText: "tone.wav" }).innerText(), /0:00\.5/);
      assert.equal(await dialog.isVisible(), true, "the dialog stays open while files are added");
      await dialog.getByRole("button", { name: "Done · 1 selected" }).waitFor(); // the added file is enabled
      // The boxes show the core's choice: a snapshot arriving between the click
      // and Playwright's own look at the box may show it unchanged for a moment,
      // so the click is checked by the Done button's count instead.
      await tone.click();
      await dialog.getByRole("button", { name: "Done · 0 selected" }).waitFor();
      await dialog.getByRole("checkbox", { name: /gradient\.png/ }).click();
      await dialog.getByRole("button", { name: "Done · 1 selected" }).click();
      await dialog.waitFor({ state: "detached" });
      await page.getByRole("heading", { name: "File Editor" }).waitFor();
      await page.getByRole("region", { name: "Editing gradient.png" }).waitFor();
    });

    await t.test("Tab cycles inside the dialog; checking both files makes a batch", async () => {
      await page.keyboard.press("Control+o");
      await dialog.waitFor();
      const done = dialog.getByRole("button", { name: /^Done · / });
      await done.focus();
      await page.keyboard.press("Tab");
      assert.equal(await focusedLabel(page), "Close files", "Tab on the last control goes to the first");
      await page.keyboard.press("Shift+Tab");
      assert.match(await focusedText(page), /^Done · /, "Shift+Tab on the first goes to the last");
      await dialog.getByRole("checkbox", { name: /tone\.wav/ }).click();
      await dialog.getByRole("button", { name: "Done · 2 selected" }).click();
      await dialog.waitFor({ state: "detached" });
      await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    });

    await t.test("Control+O does nothing while the add panel is open", async () => {
      await page.getByRole("button", { name: "Add files" }).click();
      const panel = page.getByRole("dialog", { name: "Add files" });
      await panel.waitFor();
      await page.keyboard.press("Control+o");
      await page.waitForTimeout(300);
      assert.equal(await dialog.count(), 0);
      await panel.getByRole("button", { name: "Close add files" }).click();
      await panel.waitFor({ state: "hidden" });
    });

    await t.test("the row menu by mouse and keyboard: entries, wrapping, Disable file and Enable file", async () => {
      const button = page.getByRole("button", { name: "Actions for tone.wav" });
      await button.click();
      assert.deepEqual(await menuShows(page), ["Edit file", "Download original", "Convert & export", "Disable file", "Delete from queue"]);
      // The menu hangs below the button, its right edge at the button's.
      const [menuBox, buttonBox] = [await menuOf(page).boundingBox(), await button.boundingBox()];
      assert.ok(Math.abs(menuBox.x + menuBox.width - (buttonBox.x + buttonBox.width)) <= 1, "right edges meet");
      assert.ok(Math.abs(menuBox.y - (buttonBox.y + buttonBox.height + 4)) <= 1, "4 px below");
      await button.click(); // pressing it again closes it
      await menuOf(page).waitFor({ state: "detached" });

      await button.focus();
      await page.keyboard.press("Enter");
      await menuOf(page).waitFor();
      await page.waitForFunction(() => document.activeElement?.textContent === "Edit file");
      await page.keyboard.press("ArrowUp");
      assert.equal(await focusedText(page), "Delete from queue");
      await page.keyboard.press("Home");
      assert.equal(await focusedText(page), "Edit file");
      await page.keyboard.press("End");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Enter"); // "Disable file"
      await page.getByText("Not selected", { exact: true }).waitFor();
      assert.equal(await menuOf(page).count(), 0, "choosing an entry closes the menu");
      assert.equal(await focusedLabel(page), "Actions for tone.wav", "the focus returns to the button");

      await button.click();
      await menuOf(page).getByRole("menuitem", { name: "Enable file" }).click();
      await page.getByText("Not selected", { exact: true }).waitFor({ state: "detached" });
    });

    await t.test("Download original downloads the source under its name and logs it", async () => {
      await page.getByRole("button", { name: "Actions for tone.wav" }).click();
      const download = page.waitForEvent("download");
      await menuOf(page).getByRole("menuitem", { name: "Download original" }).click();
      assert.equal((await download).suggestedFilename(), "tone.wav");
      await page.getByRole("button", { name: /^Processing log/ }).click();
      await page.getByRole("listitem").filter({ hasText: "Download started: tone.wav" }).waitFor();
    });

    await t.test("a right click keeps the browser's own menu", async () => {
      const prevented = await page.getByRole("button", { name: "Reorder tone.wav" }).evaluate((grip) => {
        const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: 200, clientY: 200 });
        grip.dispatchEvent(event);
        return event.defaultPrevented;
      });
      assert.equal(prevented, false);
      assert.equal(await menuOf(page).count(), 0);
    });

    assert.deepEqual(problems, [], "the page reported errors");
    await page.close();
  });

  test("in the desktop window: the context menus", TEST_TIMEOUT, async (t) => {
    const page = await context.newPage();
    const problems = watchProblems(page);
    await page.addInitScript(() => {
      window.__CORVELO_HOST__ = true;
    });
    await page.goto(`${server.origin}/`);
    await page.getByRole("heading", { name: "A quick change." }).waitFor();
    await upload(page, [
      { name: "tone.wav", buffer: makeWav() },
      { name: "gradient.png", buffer: makePng() },
    ]);
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    const row = page.getByRole("listitem").filter({ has: page.getByRole("button", { name: "Reorder tone.wav" }) });

    await t.test("a right click on a row opens its context menu at the pointer; Disable file works from it", async () => {
      const box = await row.boundingBox();
      const at = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + 10) };
      await page.mouse.click(at.x, at.y, { button: "right" });
      assert.deepEqual(await menuShows(page), [
        "Edit individually",
        "Export this file",
        "Reveal original (disabled)", // an upload has no host file
        "Disable file",
        "Remove from queue",
      ]);
      const menuBox = await menuOf(page).boundingBox();
      assert.deepEqual([Math.round(menuBox.x), Math.round(menuBox.y)], [at.x, at.y]);
      await menuOf(page).getByRole("menuitem", { name: "Disable file" }).click();
      await row.getByText("Not selected", { exact: true }).waitFor();
      await page.mouse.click(at.x, at.y, { button: "right" });
      await menuOf(page).getByRole("menuitem", { name: "Enable file" }).click();
      await row.getByText("Not selected", { exact: true }).waitFor({ state: "detached" });
    });

    await t.test("Shift+F10 on a row's edit button opens the menu by the button; Escape gives the focus back", async () => {
      const edit = row.getByRole("button", { name: "Edit", exact: true });
      await edit.focus();
      await page.keyboard.press("Shift+F10");
      await menuOf(page).waitFor();
      assert.equal(await focusedText(page), "Edit individually");
      const [menuBox, editBox] = [await menuOf(page).boundingBox(), await edit.boundingBox()];
      assert.ok(Math.abs(menuBox.x - (editBox.x + 12)) <= 1 && Math.abs(menuBox.y - (editBox.y + 12)) <= 1, "12 px right of and below the corner");
      await page.keyboard.press("ArrowDown");
      assert.equal(await focusedText(page), "Export this file");
      await page.keyboard.press("ArrowDown"); // skips the disabled "Reveal original"
      assert.equal(await focusedText(page), "Disable file");
      await page.keyboard.press("Escape");
      await menuOf(page).waitFor({ state: "detached" });
      assert.equal(await focusedLabel(page), "Edit");
    });

    await t.test("the Export Settings panel has the export menu; elsewhere the workspace menu", async () => {
      const panel = page.locator(".export-settings");
      const panelBox = await panel.boundingBox();
      await page.mouse.click(panelBox.x + 20, panelBox.y + 20, { button: "right" });
      assert.deepEqual(await menuShows(page), ["Export selection", "Save completed exports… (disabled)"]);
      await page.keyboard.press("Escape");
      await menuOf(page).waitFor({ state: "detached" });

      // Near the right edge the menu shifts to stay 6 px inside the window.
      const main = await page.locator("main").boundingBox();
      await page.mouse.click(VIEWPORT.width - 4, main.y + 8, { button: "right" });
      assert.deepEqual(await menuShows(page), ["Add files…", "Manage selection…"]);
      const menuBox = await menuOf(page).boundingBox();
      assert.ok(Math.abs(menuBox.x + menuBox.width - (VIEWPORT.width - 6)) <= 1, `menu right edge ${menuBox.x + menuBox.width}`);
      await menuOf(page).getByRole("menuitem", { name: "Manage selection…" }).click();
      const dialog = page.getByRole("dialog", { name: "Files", exact: true });
      await dialog.waitFor();
      // Opened from the Batch Editor: one file left checked keeps the batch.
      await dialog.getByRole("checkbox", { name: /gradient\.png/ }).click();
      await dialog.getByRole("button", { name: "Done · 1 selected" }).click();
      await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
      await dialog.getByRole("button", { name: "Close files" }).waitFor({ state: "detached" });
      await page.getByRole("button", { name: "Actions for gradient.png" }).click();
      await menuOf(page).getByRole("menuitem", { name: "Enable file" }).click();
    });

    await t.test("in the File Editor the media panel has the file menu, without edit, remove or enabling", async () => {
      await page.mouse.click(10, 10); // a press outside closes any menu
      const edit = row.getByRole("button", { name: "Edit", exact: true });
      await edit.click();
      const editor = page.getByRole("region", { name: "Editing tone.wav" });
      await editor.waitFor();
      const box = await editor.boundingBox();
      await page.mouse.click(box.x + 30, box.y + 30, { button: "right" });
      assert.deepEqual(await menuShows(page), ["Export this file", "Reveal original (disabled)"]);
      await page.evaluate(() => window.dispatchEvent(new Event("resize")));
      await menuOf(page).waitFor({ state: "detached" });
    });

    assert.deepEqual(problems, [], "the page reported errors");
    await page.close();
  });
});
