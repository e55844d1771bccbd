// `corvelo serve` with a Chromium page on its address, for the benchmarks
// that watch the page; and the watch itself (long tasks, frames drawn).
import { spawn } from "node:child_process";
import { createRequire } from "node:module";

const require = createRequire(new URL("../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

/** Starts the server and a page on it; answers { server, browser, page }. */
export async function servedPage(bin, viewport) {
  const server = spawn(bin, ["serve"], { stdio: ["ignore", "pipe", "inherit"] });
  const address = await new Promise((resolve) => server.stdout.once("data", (d) => resolve(d.toString().trim())));
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
  });
  const page = await browser.newPage({ viewport });
  await page.goto(address);
  return { server, browser, page };
}

/** Adds files through the page's file chooser. */
export async function chooseFiles(page, files) {
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Choose files" }).click();
  await (await chooser).setFiles(files);
}

/** Starts counting long tasks and animation frames in the page. */
export function startWatch(page) {
  return page.evaluate(() => {
    window.__long = [];
    window.__frames = 0;
    new PerformanceObserver((list) => list.getEntries().forEach((e) => window.__long.push(e.duration)))
      .observe({ type: "longtask" });
    const tick = () => { window.__frames++; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
}

/** Prints what the watch saw over `seconds`. */
export async function reportWatch(page, seconds) {
  const { long, frames } = await page.evaluate(() => ({ long: window.__long, frames: window.__frames }));
  console.log(`  long tasks in the page: ${long.length} (worst ${Math.round(Math.max(0, ...long))} ms)`);
  console.log(`  frames drawn: ${frames} (${(frames / seconds).toFixed(0)} per second)`);
}
