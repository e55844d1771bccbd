// Drives `corvelo serve` in Chromium: adds the given clips, exports them all
// and watches the page meanwhile (long tasks, animation frames drawn).
import { chooseFiles, reportWatch, servedPage, startWatch } from "./served_page.mjs";

const [bin, ...clips] = process.argv.slice(2);
const { server, browser, page } = await servedPage(bin, { width: 1180, height: 900 });
try {
  await chooseFiles(page, clips);
  const exportButton = page.getByRole("button", { name: `Export ${clips.length} files` });
  await exportButton.waitFor({ timeout: 60_000 });
  await startWatch(page);
  const started = Date.now();
  await exportButton.click();
  await page.getByRole("button", { name: "Cancel export" }).waitFor({ state: "hidden", timeout: 300_000 });
  const seconds = (Date.now() - started) / 1000;
  console.log(`  run of ${clips.length} clips: ${seconds.toFixed(1)} s`);
  await reportWatch(page, seconds);
} finally {
  await browser.close();
  server.kill();
}
