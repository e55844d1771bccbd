// Lets node's test runner import the view's TypeScript modules: bundles one
// module with esbuild into a temporary ES module and imports that.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "esbuild";

const webDir = fileURLToPath(new URL("..", import.meta.url));

export async function loadTs(relativePath) {
  const dir = mkdtempSync(join(tmpdir(), "corvelo-view-test-"));
  try {
    const outfile = join(dir, "module.mjs");
    await build({
      absWorkingDir: webDir,
      entryPoints: [join(webDir, relativePath)],
      outfile,
      bundle: true,
      format: "esm",
      platform: "neutral",
      target: "es2022",
      logLevel: "silent",
    });
    return await import(pathToFileURL(outfile).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
