// Drives `corvelo serve` in Chromium: adds the given photos, sends the
// composer a size-limit request and watches the page until the settings are
// applied (long tasks, animation frames drawn).
import { chooseFiles, reportWatch, servedPage, startWatch } from "./served_page.mjs";

const [bin, ...photos] = process.argv.slice(2);
const { server, browser, page } = await servedPage(bin, { width: 1280, height: 1000 });
try {
  await chooseFiles(page, photos);
  // The page uploads the files one after another; the request waits for all of them.
  await page.getByRole("button", { name: `Export ${photos.length} files` }).waitFor({ timeout: 300_000 });
  const composer = page.getByRole("region", { name: "Ask Corvelo AI" });
  const field = composer.getByRole("textbox", { name: "What should the output do?" });
  await field.waitFor({ timeout: 120_000 });
  await page.waitForFunction(() => !document.querySelector(".composer textarea")?.disabled, null, { timeout: 120_000 });
  await field.fill("optimize these images for under 250 KB each");
  await startWatch(page);
  const started = Date.now();
  await field.press("Enter");
  // The outcome: the settings applied, or the images that need attention.
  const outcome = page.locator('section.composer[aria-busy="false"] .composer__list h3').first();
  await outcome.waitFor({ timeout: 600_000 });
  const seconds = (Date.now() - started) / 1000;
  console.log(`  outcome lines: ${(await composer.locator(".composer__list li").allInnerTexts()).join(" / ")}`);
  console.log(`  request in the page until its outcome (${await outcome.innerText()}): ${seconds.toFixed(1)} s`);
  await reportWatch(page, seconds);
} finally {
  await browser.close();
  server.kill();
}
