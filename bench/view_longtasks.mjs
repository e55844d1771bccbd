// Drives `corvelo serve` in Chromium: adds the given clips, exports them all
// and watches the page meanwhile (long tasks, animation frames drawn).
import { spawn } from "node:child_process";
import { createRequire } from "node:module";

const [bin, ...clips] = process.argv.slice(2);
const require = createRequire(new URL("../web/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const server = spawn(bin, ["serve"], { stdio: ["ignore", "pipe", "inherit"] });
const address = await new Promise((resolve) => server.stdout.once("data", (d) => resolve(d.toString().trim())));
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1180, height: 900 } });
  await page.goto(address);
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Choose files" }).click();
  await (await chooser).setFiles(clips);
  const exportButton = page.getByRole("button", { name: `Export ${clips.length} files` });
  await exportButton.waitFor({ timeout: 60_000 });
  await page.evaluate(() => {
    window.__long = [];
    window.__frames = 0;
    new PerformanceObserver((list) => list.getEntries().forEach((e) => window.__long.push(e.duration)))
      .observe({ type: "longtask" });
    const tick = () => { window.__frames++; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  const started = Date.now();
  await exportButton.click();
  await page.getByRole("button", { name: "Cancel export" }).waitFor({ state: "hidden", timeout: 300_000 });
  const seconds = (Date.now() - started) / 1000;
  const { long, frames } = await page.evaluate(() => ({ long: window.__long, frames: window.__frames }));
  console.log(`  run of ${clips.length} clips: ${seconds.toFixed(1)} s`);
  console.log(`  long tasks in the page: ${long.length} (worst ${Math.round(Math.max(0, ...long))} ms)`);
  console.log(`  frames drawn: ${frames} (${(frames / seconds).toFixed(0)} per second)`);
} finally {
  await browser.close();
  server.kill();
}
