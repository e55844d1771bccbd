// Shared by the browser tests: Chromium through playwright-core, `corvelo
// serve` started and stopped, tiny media written byte by byte, and clips
// made by the ffmpeg tool.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

const require = createRequire(new URL("../../web/package.json", import.meta.url));
export const { chromium } = require("playwright-core");

export const CHROMIUM_OPTIONS = {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-sync"],
};
export const READY_LINE = /^http:\/\/127\.0\.0\.1:(\d{1,5})\/\?key=([^&#\s]+)$/;

export function startServer(bin, env = {}) {
  const child = spawn(bin, ["serve"], { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
  const server = { child, stderr: "", exited: false };
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (text) => (server.stderr = (server.stderr + text).slice(-16_384)));
  const killOnExit = () => child.kill("SIGKILL");
  process.once("exit", killOnExit);
  child.once("exit", () => {
    server.exited = true;
    process.removeListener("exit", killOnExit);
  });
  return new Promise((resolve, reject) => {
    let stdout = "";
    const timer = setTimeout(() => reject(new Error(`"${bin} serve" printed no address\n${server.stderr}`)), 30_000);
    child.once("exit", () => reject(new Error(`"${bin} serve" exited early\n${server.stderr}`)));
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text) => {
      stdout += text;
      const newline = stdout.indexOf("\n");
      if (newline === -1) return;
      clearTimeout(timer);
      const match = READY_LINE.exec(stdout.slice(0, newline).trim());
      if (match === null) reject(new Error(`unexpected address line ${JSON.stringify(stdout)}`));
      else resolve(Object.assign(server, { origin: `http://127.0.0.1:${match[1]}`, keyUrl: stdout.slice(0, newline).trim() }));
      child.stdout.removeAllListeners("data");
      child.stdout.resume();
    });
  });
}

export async function stopServer(server) {
  if (server === undefined || server.exited) return;
  const exited = new Promise((resolve) => server.child.once("exit", resolve));
  server.child.kill("SIGTERM");
  const timer = setTimeout(() => server.child.kill("SIGKILL"), 5_000);
  await exited;
  clearTimeout(timer);
}

// ---------------------------------------------------------------------------
// Test media

export function makeWav(seconds = 0.5, rate = 8000) {
  const frames = Math.round(seconds * rate);
  const data = Buffer.alloc(frames * 2);
  for (let i = 0; i < frames; i++) data.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "ascii");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8, "ascii");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "ascii");
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
export function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
export function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
export function makePng(width = 64, height = 48, blue = 140) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; y++) {
    const row = y * (1 + width * 3);
    for (let x = 0; x < width; x++) {
      raw[row + 1 + x * 3] = Math.round((x / width) * 255);
      raw[row + 2 + x * 3] = Math.round((y / height) * 255);
      raw[row + 3 + x * 3] = blue;
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(raw)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/**
 * Starts `$CORVELO_BIN serve` and a Chromium context that holds the session
 * cookie (the printed address was opened once). End it with endSession.
 */
export async function startSession(contextOptions, defaultTimeout = 15_000, env = {}) {
  const bin = process.env.CORVELO_BIN;
  if (!bin) throw new Error("CORVELO_BIN is not set; point it at the built corvelo program");
  const server = await startServer(bin, env);
  const browser = await chromium.launch(CHROMIUM_OPTIONS);
  const context = await browser.newContext(contextOptions);
  context.setDefaultTimeout(defaultTimeout);
  const page = await context.newPage();
  await page.goto(server.keyUrl);
  await page.close();
  return { server, browser, context };
}

export async function endSession(session) {
  await session?.browser.close();
  await stopServer(session?.server);
}

/**
 * Collects what a page reports as going wrong: uncaught errors and console
 * errors. A superseded source strip request answers 409 by design; the
 * browser logs that status itself, which is no problem of the page.
 */
export function watchProblems(page) {
  const problems = [];
  page.on("pageerror", (error) => problems.push(`uncaught: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    if (message.text().startsWith("Failed to load resource: the server responded with a status of 409")) return;
    problems.push(`console error: ${message.text()}`);
  });
  return problems;
}

/** A new page with a fresh workspace holding the given files, chosen through its file chooser. */
export async function openWithFiles(context, origin, files) {
  const page = await context.newPage();
  const problems = watchProblems(page);
  await page.goto(`${origin}/`);
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Choose files" }).click();
  await (await chooser).setFiles(files);
  return { page, problems };
}

/** An H.264 MP4 made by the ffmpeg tool (320 × 240 unless `size` says otherwise), with a sine tone when `sound` is set. */
export function makeClip(dir, name, seconds, sound, size = "320x240") {
  const file = join(dir, name);
  const input = ["-f", "lavfi", "-i", `testsrc2=size=${size}:rate=15:duration=${seconds}`];
  if (sound) input.push("-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`);
  execFileSync("ffmpeg", [
    "-v", "error", "-y", ...input,
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
    ...(sound ? ["-c:a", "aac", "-shortest"] : ["-an"]),
    file,
  ]);
  return readFileSync(file);
}
