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
    // The page's event stream keeps its workspace alive and carries every
    // snapshot; the test waits on those instead of polling.
    this.events = new AbortController();
    this.latest = null;
    this.waiters = new Set();
    const stream = await fetch(`${this.origin}/events?page=${this.id}`, { headers: { Cookie: this.cookie }, signal: this.events.signal });
    this.reading = this.readSnapshots(stream.body).catch(() => {});
  }
  async readSnapshots(body) {
    const decoder = new TextDecoder();
    let pending = "";
    for await (const chunk of body) {
      pending += decoder.decode(chunk, { stream: true });
      for (let end; (end = pending.indexOf("\n\n")) !== -1; pending = pending.slice(end + 2)) {
        const lines = pending.slice(0, end).split("\n");
        if (!lines.includes("event: state")) continue;
        this.offer(JSON.parse(lines.filter((l) => l.startsWith("data: ")).map((l) => l.slice(6)).join("\n")));
      }
    }
  }
  // Snapshots come from the stream, and from getState (the stream sends only
  // changes); an older one than the latest is dropped.
  offer(snapshot) {
    if (this.latest !== null && snapshot.version < this.latest.version) return;
    this.latest = snapshot;
    for (const waiter of this.waiters) waiter();
  }
  // The first snapshot from `version` on for which `done` holds. The last
  // change is always published, so a state that stays put arrives.
  until(version, done, what, limitMs = 60_000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        try {
          if (this.latest === null || this.latest.version < version || !done(this.latest)) return;
          resolve(this.latest);
        } catch (error) {
          reject(error);
        }
        finish();
      };
      const timer = setTimeout(() => {
        finish();
        reject(new Error(`${what} within ${limitMs / 1000} s; the last state: ${JSON.stringify(this.latest)}`));
      }, limitMs);
      const finish = () => {
        clearTimeout(timer);
        this.waiters.delete(check);
      };
      this.waiters.add(check);
      check();
    });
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

// The added clip's own work is done: its thumbnail, its preview for the
// current settings, and the estimate measured from that preview.
function finished(id) {
  return (state) => {
    const item = state.items.find((entry) => entry.id === id);
    assert.ok(state.preview?.error === undefined, `the preview failed: ${state.preview?.error}`);
    assert.ok(item === undefined || item.error === undefined, `the clip failed: ${item?.error}`);
    return !state.busy && item?.thumbnail !== undefined && item.preview !== undefined &&
      state.preview?.item === id && state.preview.current === true && !state.preview.loading &&
      item.estimate?.method.startsWith("Measured") === true;
  };
}

// What the server holds once a deletion is final: the jobs that used the
// file hand its memory back as soon as they are done (a few milliseconds
// after the last one), so the figure is read when it has come back, or when
// that has taken as long as a second.
async function residentAfterRelease(pid, limitMb) {
  const deadline = Date.now() + 1000;
  for (;;) {
    const mb = residentMb(pid);
    if (mb <= limitMb || Date.now() >= deadline) return mb;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function addAndDelete(name, bytes, limitMb) {
  const { added, version } = await page.upload(name, bytes);
  assert.equal(added.length, 1, `${name} was refused: ${page.latest?.message}`);
  await page.until(version, finished(added[0]), `${name} got no thumbnail, preview and measured estimate`);
  // A single file is edited in its own view, where a deletion is final at once.
  const deleted = await page.command("deleteItem", { id: added[0] });
  const emptied = await page.until(deleted.version, (state) => state.items.length === 0 && !state.busy,
                                   `${name} was not deleted`);
  assert.equal(emptied.pendingDeletions, 0);
  return residentAfterRelease(server.child.pid, limitMb);
}

test(`memory comes back after each of ${CYCLES} clips is added and deleted`, { timeout: 540_000 }, async () => {
  // 640 × 360 with sound: previews, estimates and thumbnails open decoders
  // and encoders on the job threads, as a phone clip does.
  const clip = makeClip(folder, "clip.mp4", 3, true, "640x360");
  page.offer(await page.command("getState"));
  await page.until(0, (state) => !state.busy, "the empty page stayed busy");
  const start = residentMb(server.child.pid);
  const figures = [];
  for (let cycle = 1; cycle <= CYCLES; cycle++) {
    figures.push(await addAndDelete(`clip-${cycle}.mp4`, clip, start + MARGIN_MB));
  }
  const worst = Math.max(...figures);
  assert.ok(worst <= start + MARGIN_MB,
    `resident memory before the first clip ${start.toFixed(1)} MB, after the cycles up to ${worst.toFixed(1)} MB ` +
    `(${figures.map((mb) => mb.toFixed(0)).join(" ")})`);
});
