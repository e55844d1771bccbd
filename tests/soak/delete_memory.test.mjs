// Soak test of `corvelo serve` over the channel, as a page drives it without
// a browser: a clip is added, its preview, thumbnail and estimates are made,
// and it is deleted, again and again. Once each deletion is final the
// server's resident memory must come back near where it stood before the
// first file, however many cycles ran: what a deleted file used (readers,
// decoders, preview and result bytes, the job threads' freed memory) is let go.
//
//   CORVELO_BIN=build/corvelo node --test tests/soak/

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { makeClip, startServer, stopServer } from "../e2e/harness.mjs";

const CYCLES = 40;
// Generous: the first clip loads the codecs' tables for good, and the
// allocator keeps some free memory of its own; a leak of one clip's working
// memory per cycle, or freed memory that never goes back, moves it by hundreds.
const MARGIN_MB = 30;

function residentMb(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

class ChannelPage {
  constructor(server) {
    this.origin = server.origin;
    this.cookie = `corvelo_key=${new URL(server.keyUrl).searchParams.get("key")}`;
  }
  async open() {
    this.id = (await this.post("/ipc/openPage", "{}")).page;
    // The page's event stream keeps its workspace alive.
    this.events = new AbortController();
    const stream = await fetch(`${this.origin}/events?page=${this.id}`, { headers: { Cookie: this.cookie }, signal: this.events.signal });
    this.reading = stream.body.pipeTo(new WritableStream()).catch(() => {});
  }
  async post(path, body, type = "application/json") {
    const response = await fetch(`${this.origin}${path}`, { method: "POST", headers: { Cookie: this.cookie, "Content-Type": type }, body });
    const text = await response.text();
    assert.equal(response.status, 200, `${path}: ${text}`);
    return text ? JSON.parse(text) : null;
  }
  command(name, args = {}) {
    return this.post(`/ipc/${name}?page=${this.id}`, JSON.stringify(args));
  }
  upload(name, bytes) {
    return this.post(`/upload?name=${encodeURIComponent(name)}&page=${this.id}`, bytes, "application/octet-stream");
  }
  // Waits until the state has not changed for `quietMs` and nothing is busy.
  async settle(quietMs = 1500, limitMs = 60_000) {
    const start = Date.now();
    let last;
    let since = Date.now();
    for (;;) {
      const state = await this.command("getState");
      delete state.version;
      const text = JSON.stringify(state);
      if (text !== last) [last, since] = [text, Date.now()];
      else if (Date.now() - since >= quietMs && !state.busy) return state;
      assert.ok(Date.now() - start < limitMs, "the page's work on the file did not settle");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  close() {
    this.events.abort();
  }
}

let folder;
let server;
let page;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "corvelo-soak-"));
  server = await startServer(process.env.CORVELO_BIN);
  page = new ChannelPage(server);
  await page.open();
});

after(async () => {
  page?.close();
  await stopServer(server);
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function addAndDelete(name, bytes) {
  const { added } = await page.upload(name, bytes);
  const withItem = await page.settle();
  const item = withItem.items.find((entry) => entry.id === added[0]);
  assert.ok(item?.preview, `${name} got no preview`);
  // A single file is edited in its own view, where a deletion is final at once.
  await page.command("deleteItem", { id: added[0] });
  const emptied = await page.settle(800);
  assert.equal(emptied.items.length, 0);
  assert.equal(emptied.pendingDeletions, 0);
}

test(`memory comes back after each of ${CYCLES} clips is added and deleted`, { timeout: 540_000 }, async () => {
  // 640 × 360 with sound: previews, estimates and thumbnails open decoders
  // and encoders on the job threads, as a phone clip does.
  const clip = makeClip(folder, "clip.mp4", 3, true, "640x360");
  await page.settle();
  const start = residentMb(server.child.pid);
  const figures = [];
  for (let cycle = 1; cycle <= CYCLES; cycle++) {
    await addAndDelete(`clip-${cycle}.mp4`, clip);
    figures.push(residentMb(server.child.pid));
  }
  const worst = Math.max(...figures);
  assert.ok(worst <= start + MARGIN_MB,
    `resident memory before the first clip ${start.toFixed(1)} MB, after the cycles up to ${worst.toFixed(1)} MB ` +
    `(${figures.map((mb) => mb.toFixed(0)).join(" ")})`);
});
