import assert from "node:assert/strict";
import { afterEach, beforeEach, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { uploadFiles, store } = await loadTs("tests/entries/intake_entry.ts");

// A stand-in for the program: answers uploads as the workspace core does and
// publishes a snapshot for each, so the intake can read the message line.
let version = 0;
let log;
let inFlight;
let answers;
const realFetch = globalThis.fetch;

function publish(message) {
  version += 1;
  store.offer({ version, message });
  return version;
}

beforeEach(() => {
  log = [];
  inFlight = 0;
  globalThis.fetch = async (url, init) => {
    inFlight += 1;
    assert.equal(inFlight, 1, "requests overlap: uploads must go one after another");
    await new Promise((resolve) => setTimeout(resolve, 5));
    inFlight -= 1;
    if (url.startsWith("/ipc/showMessage")) {
      log.push(["showMessage", JSON.parse(init.body).text]);
      return Response.json({ version: publish(JSON.parse(init.body).text) });
    }
    const name = decodeURIComponent(new URL(url, "http://x").searchParams.get("name"));
    log.push(["upload", name, init.headers["Content-Type"]]);
    const answer = answers[name];
    if (answer.status !== 200) return new Response(answer.text, { status: answer.status });
    const v = publish(answer.message);
    return Response.json({ version: v, added: answer.message === "" ? ["id-" + name] : [] });
  };
});
afterEach(() => {
  globalThis.fetch = realFetch;
});

const file = (name) => new File([new Uint8Array([1, 2, 3])], name);

test("files upload one by one and every refusal ends up on the message line, one per line", async () => {
  answers = {
    "a b.png": { status: 200, message: "" },
    "notes.txt": { status: 200, message: "notes.txt: Error: Choose a finite media file.\n" },
    "c.wav": { status: 409, text: "Wait for the current operation to finish and try again." },
    "d.wav": { status: 200, message: "" },
  };
  await uploadFiles([file("a b.png"), file("notes.txt"), file("c.wav"), file("d.wav")]);
  assert.deepEqual(log, [
    ["upload", "a b.png", "application/octet-stream"],
    ["upload", "notes.txt", "application/octet-stream"],
    ["upload", "c.wav", "application/octet-stream"],
    ["upload", "d.wav", "application/octet-stream"],
    [
      "showMessage",
      "notes.txt: Error: Choose a finite media file.\nc.wav: Wait for the current operation to finish and try again.",
    ],
  ]);
});

test("one file refused by the workspace keeps the workspace's own report", async () => {
  answers = { "x.txt": { status: 200, message: "x.txt: Error: Choose a finite media file.\n" } };
  await uploadFiles([file("x.txt")]);
  assert.deepEqual(log, [["upload", "x.txt", "application/octet-stream"]]);
});

test("an upload refused before the workspace saw it is reported", async () => {
  answers = { "big.mp4": { status: 413, text: "This prototype supports up to 100 MB of source files per session." } };
  await uploadFiles([file("big.mp4")]);
  assert.deepEqual(log.at(-1), ["showMessage", "big.mp4: This prototype supports up to 100 MB of source files per session."]);
});
