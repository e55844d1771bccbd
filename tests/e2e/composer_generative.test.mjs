// Browser test of the assistant composer's generative edit against `corvelo
// serve` set up with the stand-in editing provider: nothing is uploaded until
// the edit is confirmed, and the edit is then compared in place and kept. It
// is a file of its own so that each file runs one server, configured as its
// tests need (the other composer tests run with no provider set up).
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/composer_generative.test.mjs

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { endSession, makePng, openWithFiles, startSession } from "./harness.mjs";

const TEST_TIMEOUT = { timeout: 240_000 };
const VIEWPORT = { width: 1280, height: 1000 };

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
