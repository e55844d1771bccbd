// Browser test of what assistive technology and the keyboard meet on the
// workspace against `corvelo serve`: axe-core's checks on the start screen,
// the Batch Editor and the File Editor in both colour schemes, and where the
// focus goes (and what the status region says) on Edit, back and delete.
//
// The page's security policy admits none but its own scripts. axe-core is
// evaluated through the test driver's own script channel, which the page's
// policy does not govern; the served page and its policy stay as users get them.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/accessibility.test.mjs

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { after, before, describe, test } from "node:test";

import { endSession, makePng, makeWav, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 180_000 };
const VIEWPORT = { width: 1180, height: 900 };

const require = createRequire(new URL("../../web/package.json", import.meta.url));
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

/** The checks run: WCAG 2.1 A and AA, and axe's best practices. */
const AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"];
/**
 * Left out: several controls carry a fixed accessible name that says more, or
 * other, than their visible text ("Rename output for …" on a file name, a
 * sample workflow named by its title while its tags describe it). Those names
 * are the product's choice, so the name-versus-visible-text rule is not run.
 */
const AXE_RULES_OFF = ["label-content-name-mismatch"];

/** axe-core's findings on the page as it stands, each rule with its impact and the nodes it names. */
async function axeFindings(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async ({ tags, off }) => {
    const rules = Object.fromEntries(off.map((id) => [id, { enabled: false }]));
    const result = await window.axe.run(document, { runOnly: { type: "tag", values: tags }, rules, resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => `${n.target.join(" ")}: ${n.failureSummary.replace(/\s+/g, " ")}`),
    }));
  }, { tags: AXE_TAGS, off: AXE_RULES_OFF });
  return violations;
}

const grave = (findings) => findings.filter((f) => f.impact === "serious" || f.impact === "critical");
const describeFindings = (findings) => findings.map((f) => `${f.id} (${f.impact}):\n  ${f.nodes.join("\n  ")}`).join("\n");

const files = [
  { name: "tone.wav", mimeType: "audio/wav", buffer: makeWav() },
  { name: "gradient.png", mimeType: "image/png", buffer: makePng() },
  { name: "dusk.png", mimeType: "image/png", buffer: makePng(48, 64, 40) },
];

const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return { tag: element?.tagName.toLowerCase(), label: element?.getAttribute("aria-label") ?? "", text: element?.textContent?.trim() ?? "" };
  });
/** What the status region holds, its unseen announcements included. */
const statusText = (page) => page.locator(".message-line").evaluate((line) => line.textContent);

async function waitForStatus(page, expected) {
  await page.waitForFunction((text) => document.querySelector(".message-line")?.textContent?.includes(text), expected);
}

describe("Corvelo accessibility", () => {
  let session;
  let server;
  let context;

  before(async () => {
    session = await startSession({ viewport: VIEWPORT }, 20_000);
    ({ server, context } = session);
  });

  after(async () => {
    await endSession(session);
  });

  test("axe-core finds nothing serious on the start screen, the Batch Editor and the File Editor", TEST_TIMEOUT, async (t) => {
    for (const colorScheme of ["light", "dark"]) {
      await t.test(`${colorScheme} colours`, async () => {
        const page = await context.newPage();
        await page.emulateMedia({ colorScheme, reducedMotion: "reduce" });
        await page.goto(`${server.origin}/`);
        await page.getByRole("heading", { name: "A quick change." }).waitFor();
        const start = await axeFindings(page);
        assert.deepEqual(grave(start), [], `start screen:\n${describeFindings(grave(start))}`);

        const chooser = page.waitForEvent("filechooser");
        await page.getByRole("button", { name: "Choose files" }).click();
        await (await chooser).setFiles(files);
        await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
        await page.getByRole("button", { name: "Reorder dusk.png" }).waitFor();
        // A disabled row, the open log and the open row menu are on screen too.
        await page.getByRole("button", { name: "Actions for dusk.png" }).click();
        await page.getByRole("menuitem", { name: "Disable file" }).click();
        await page.getByText("Not selected", { exact: true }).waitFor();
        await page.getByRole("button", { name: /^Processing log/ }).click();
        await page.getByText("Run a request to see where it goes", { exact: false }).waitFor();
        await page.getByRole("button", { name: "Actions for gradient.png" }).click();
        await page.getByRole("menu", { name: "Corvelo actions" }).waitFor();
        const batch = await axeFindings(page);
        assert.deepEqual(grave(batch), [], `Batch Editor:\n${describeFindings(grave(batch))}`);
        // Every part of the page, the floating menu included, is inside a landmark.
        assert.deepEqual(batch.filter((f) => f.id === "region"), [], "content outside the landmarks");
        await page.keyboard.press("Escape");

        for (const name of ["tone.wav", "gradient.png"]) {
          await page.getByRole("button", { name: "Edit", exact: true }).and(page.locator(`[title="Edit ${name}"]`)).click();
          await page.getByRole("region", { name: `Editing ${name}` }).waitFor();
          const editor = await axeFindings(page);
          assert.deepEqual(grave(editor), [], `File Editor of ${name}:\n${describeFindings(grave(editor))}`);
          await page.getByRole("button", { name: "Back to batch" }).click();
          await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
        }
        await page.close();
      });
    }
  });

  test("by keyboard: Edit, back and delete leave the focus where the work goes on, and say so", TEST_TIMEOUT, async () => {
    const { page, problems } = await openWithFiles(context, server.origin, files);
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    await page.getByRole("button", { name: "Reorder dusk.png" }).waitFor();

    // A row moved by its grip says where it went.
    await page.getByRole("button", { name: "Reorder tone.wav" }).focus();
    await page.keyboard.press("ArrowDown");
    await waitForStatus(page, "Moved tone.wav to position 2 of 3.");
    assert.equal((await focused(page)).label, "Reorder tone.wav");
    await page.keyboard.press("ArrowUp");
    await waitForStatus(page, "Moved tone.wav to position 1 of 3.");

    // Edit: the File Editor's heading takes the focus; Shift+Tab reaches the way back.
    await page.locator('[title="Edit gradient.png"]').focus();
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: "Editing gradient.png" }).waitFor();
    assert.deepEqual(await focused(page), { tag: "h1", label: "", text: "File Editor" });
    await waitForStatus(page, "Editing gradient.png.");
    await page.keyboard.press("Shift+Tab");
    assert.equal((await focused(page)).label, "Back to batch");

    // Back: the focus returns to the Edit button of the file just edited.
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("title") === "Edit gradient.png");
    await waitForStatus(page, "Batch Editor, 3 files.");

    // Delete from the row menu: the next row takes the focus.
    await page.keyboard.press("Tab");
    assert.equal((await focused(page)).label, "Actions for gradient.png");
    await page.keyboard.press("Enter");
    await page.getByRole("menu", { name: "Corvelo actions" }).waitFor();
    await page.keyboard.press("End");
    assert.equal((await focused(page)).text, "Delete from queue");
    await page.keyboard.press("Enter");
    await page.getByText("Deleted gradient.png.", { exact: true }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Actions for dusk.png");
    await waitForStatus(page, "Deleted gradient.png.");
    // The floating deletion notice is part of the main area too.
    const withNotice = await axeFindings(page);
    assert.deepEqual(withNotice.filter((f) => f.id === "region" || f.impact === "serious" || f.impact === "critical"), []);

    // Control+Z puts it back and its menu button takes the focus.
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Actions for gradient.png");
    await waitForStatus(page, "Restored gradient.png at position 2 of 3.");

    // Removing the edited file from the File Editor: the Batch Editor's heading.
    await page.locator('[title="Edit dusk.png"]').focus();
    await page.keyboard.press("Enter");
    await page.getByRole("region", { name: "Editing dusk.png" }).waitFor();
    await page.getByRole("button", { name: "Remove file" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Batch Editor" }).waitFor();
    await page.waitForFunction(() => document.activeElement?.textContent === "Batch Editor");
    await waitForStatus(page, "Removed dusk.png.");

    // The log's disclosure names the panel it opens.
    const log = page.getByRole("button", { name: /^Processing log/ });
    const panel = await log.getAttribute("aria-controls");
    assert.equal(await page.locator(`#${panel}`).count(), 1, "the log's panel is in the page");
    await log.click();
    // The open state comes back from the core, so wait for the round trip.
    await page.waitForFunction((id) => document.querySelector(`[aria-controls="${id}"]`)?.getAttribute("aria-expanded") === "true", panel);
    assert.equal(await page.locator(`#${panel}`).isVisible(), true);

    assert.match(await statusText(page), /Removed dusk\.png\./);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
