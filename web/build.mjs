// Builds Corvelo's view into a folder the desktop host serves.
//
//   node web/build.mjs --out DIR
//
// In order: type-checks the sources, bundles src/main.tsx (one JS and one CSS
// file, named by content hash), fills the hashed names into index.html, copies
// public/, draws the icon, and lists the licences of every npm package whose
// code ends up in the bundle. Nothing in DIR is touched until every step has
// succeeded; then DIR/assets is replaced as a whole, so DIR holds exactly one
// build. The same inputs give byte-identical output.

import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, dirname, isAbsolute, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const webDir = dirname(fileURLToPath(import.meta.url));

class BuildError extends Error {}

function fail(message) {
  throw new BuildError(message);
}

function parseArgs(argv) {
  let out;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === "--out") {
      out = argv[++i];
      if (out === undefined || out === "") fail("--out needs a folder, e.g. --out build/web");
    } else if (arg.startsWith("--out=")) {
      out = arg.slice("--out=".length);
    } else {
      fail(`unknown argument “${arg}”. Usage: node build.mjs --out DIR`);
    }
  }
  if (out === undefined || out === "") fail("missing --out DIR. Usage: node build.mjs --out DIR");
  return { outDir: resolve(out) };
}

function isInside(child, parent) {
  const rel = relative(parent, child);
  return rel === "" || (!rel.startsWith("..") && !isAbsolute(rel));
}

/** Refuses output folders that would overwrite the sources. */
function checkOutDir(outDir) {
  if (isInside(webDir, outDir)) {
    fail(`--out ${outDir} contains the view's sources; choose a separate folder such as web/dist`);
  }
  for (const own of ["src", "public", "tools", "node_modules"]) {
    if (isInside(outDir, join(webDir, own))) {
      fail(`--out ${outDir} lies inside web/${own}; choose a separate folder such as web/dist`);
    }
  }
}

function checkInstalled() {
  for (const pkg of ["typescript", "esbuild", "preact"]) {
    if (!existsSync(join(webDir, "node_modules", pkg, "package.json"))) {
      fail(`the npm package “${pkg}” is not installed; run “npm ci” in ${webDir} first`);
    }
  }
}

function typeCheck() {
  const tsc = join(webDir, "node_modules", "typescript", "bin", "tsc");
  const result = spawnSync(process.execPath, [tsc, "--noEmit", "-p", webDir], { encoding: "utf8" });
  if (result.error) fail(`could not run the type checker: ${result.error.message}`);
  const output = `${result.stdout ?? ""}${result.stderr ?? ""}`.trim();
  if (result.status !== 0) {
    if (output !== "") console.error(output);
    fail(`type check failed (tsc exited with ${result.status ?? result.signal})`);
  }
  if (output !== "") console.log(output);
}

async function bundle(outDir) {
  const esbuild = await import("esbuild");
  let result;
  try {
    result = await esbuild.build({
      absWorkingDir: webDir,
      entryPoints: [join(webDir, "src", "main.tsx")],
      outdir: join(outDir, "assets"),
      entryNames: "[name]-[hash]",
      assetNames: "[name]-[hash]",
      bundle: true,
      minify: true,
      format: "esm",
      platform: "browser",
      target: "es2022",
      jsx: "automatic",
      jsxImportSource: "preact",
      define: { "process.env.NODE_ENV": '"production"' },
      metafile: true,
      write: false,
      logLevel: "silent",
    });
  } catch (error) {
    const messages = error.errors ?? [];
    if (messages.length > 0) {
      const formatted = await esbuild.formatMessages(messages, { kind: "error" });
      console.error(formatted.join("\n"));
    }
    fail(`bundling failed: ${messages.length > 0 ? `${messages.length} error(s)` : error.message}`);
  }
  for (const warning of await esbuild.formatMessages(result.warnings, { kind: "warning" })) {
    console.warn(warning);
  }

  const outputs = Object.entries(result.metafile.outputs);
  const entries = outputs.filter(([, meta]) => meta.entryPoint !== undefined);
  if (entries.length !== 1) fail(`expected one bundled script, esbuild produced ${entries.length}`);
  const [jsPath, jsMeta] = entries[0];
  if (jsMeta.cssBundle === undefined) fail("the bundle has no stylesheet; main.tsx should import its CSS");
  return { result, jsPath, cssPath: jsMeta.cssBundle };
}

/** Finds the package folder and name for a metafile input inside node_modules. */
function packageOfInput(inputPath) {
  const parts = inputPath.split(/[\\/]/);
  const at = parts.lastIndexOf("node_modules");
  if (at === -1) return undefined;
  const nameParts = parts[at + 1]?.startsWith("@") ? parts.slice(at + 1, at + 3) : parts.slice(at + 1, at + 2);
  return {
    name: nameParts.join("/"),
    dir: join(webDir, ...parts.slice(0, at + 1 + nameParts.length)),
  };
}

function licenceIdOf(pkg, name) {
  if (typeof pkg.license === "string" && pkg.license !== "") return pkg.license;
  if (pkg.license && typeof pkg.license.type === "string") return pkg.license.type;
  if (Array.isArray(pkg.licenses) && pkg.licenses.length > 0) {
    return pkg.licenses.map((l) => (typeof l === "string" ? l : l.type)).join(" OR ");
  }
  fail(`the bundled package “${name}” declares no licence in its package.json`);
}

function licenceFileOf(dir, name) {
  const candidates = readdirSync(dir)
    .filter((file) => /^(licen[cs]e|copying)([.\-_].*)?$/i.test(file))
    .sort();
  if (candidates.length === 0) fail(`the bundled package “${name}” has no LICENSE file in ${dir}`);
  return join(dir, candidates[0]);
}

/** Text listing name, version, licence and licence text of each bundled npm package. */
function licenceReport(metafile) {
  const packages = new Map();
  for (const output of Object.values(metafile.outputs)) {
    for (const [input, { bytesInOutput }] of Object.entries(output.inputs)) {
      if (bytesInOutput === 0) continue; // tree-shaken away entirely
      const found = packageOfInput(input);
      if (found !== undefined) packages.set(found.name, found.dir);
    }
  }

  const sections = [...packages.entries()]
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([name, dir]) => {
      const pkg = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
      const licence = licenceIdOf(pkg, name);
      const text = readFileSync(licenceFileOf(dir, name), "utf8").replace(/\r\n?/g, "\n").trimEnd();
      const title = `${name} ${pkg.version}`;
      return `${title}\n${"-".repeat(title.length)}\nLicence: ${licence}\n\n${text}\n`;
    });

  const heading = "Corvelo interface: third-party software";
  const intro =
    sections.length === 0
      ? "The interface bundle contains no third-party packages.\n"
      : "The interface bundle contains code from the npm packages below, each under the licence shown.\n";
  return [`${heading}\n${"=".repeat(heading.length)}\n\n${intro}`, ...sections].join("\n");
}

function replaceOnce(text, from, to, what) {
  const pieces = text.split(from);
  if (pieces.length !== 2) fail(`index.html must reference ${what} as “${from}” exactly once (found ${pieces.length - 1})`);
  return pieces.join(to);
}

function renderIndex(jsName, cssName) {
  let html = readFileSync(join(webDir, "index.html"), "utf8");
  if (!html.includes('nonce="__CORVELO_SCRIPT_NONCE__"')) {
    fail("index.html lost its inline script's nonce placeholder");
  }
  html = replaceOnce(html, '"/assets/main.js"', `"/assets/${jsName}"`, "the script");
  html = replaceOnce(html, '"/assets/main.css"', `"/assets/${cssName}"`, "the stylesheet");
  return html;
}

/** Relative paths of every file under public/, in a stable order. */
function publicFiles(dir = join(webDir, "public"), prefix = "") {
  if (!existsSync(dir)) return [];
  const files = [];
  const entries = readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const entry of entries) {
    const rel = prefix === "" ? entry.name : `${prefix}/${entry.name}`;
    if (entry.isDirectory()) files.push(...publicFiles(join(dir, entry.name), rel));
    else if (entry.isFile()) files.push(rel);
    else fail(`web/public/${rel} is neither a file nor a folder`);
  }
  return files;
}

async function build(argv) {
  const { outDir } = parseArgs(argv);
  checkOutDir(outDir);
  checkInstalled();

  console.log("corvelo view: type-checking");
  typeCheck();

  console.log("corvelo view: bundling");
  const { result, jsPath, cssPath } = await bundle(outDir);

  // Everything that goes into DIR is prepared in memory first, so a failure
  // leaves the previous build intact.
  const { makeIconPng } = await import("./tools/make-icon.mjs");
  const generated = new Map([
    ["index.html", renderIndex(basename(jsPath), basename(cssPath))],
    ["corvelo-icon.png", makeIconPng()],
    ["interface-licenses.txt", licenceReport(result.metafile)],
  ]);
  const copies = publicFiles();
  for (const rel of copies) {
    if (generated.has(rel) || rel === "assets" || rel.startsWith("assets/")) {
      fail(`web/public/${rel} would overwrite a file the build generates`);
    }
  }

  const assetsDir = join(outDir, "assets");
  rmSync(assetsDir, { recursive: true, force: true });
  mkdirSync(assetsDir, { recursive: true });
  for (const file of result.outputFiles) {
    if (!isInside(file.path, assetsDir)) fail(`esbuild wrote outside assets/: ${file.path}`);
    mkdirSync(dirname(file.path), { recursive: true });
    writeFileSync(file.path, file.contents);
  }
  for (const rel of copies) {
    const target = join(outDir, ...rel.split("/"));
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, readFileSync(join(webDir, "public", ...rel.split("/"))));
  }
  for (const [name, contents] of generated) {
    writeFileSync(join(outDir, name), contents);
  }

  const listed = [...result.outputFiles.map((f) => relative(outDir, f.path).split(sep).join("/")), ...copies, ...generated.keys()];
  console.log(`corvelo view: wrote ${listed.length} files to ${outDir}\n  ${listed.sort().join("\n  ")}`);
}

try {
  await build(process.argv.slice(2));
} catch (error) {
  if (error instanceof BuildError) {
    console.error(`corvelo view build failed: ${error.message}`);
  } else {
    console.error("corvelo view build failed unexpectedly:");
    console.error(error);
  }
  process.exit(1);
}
