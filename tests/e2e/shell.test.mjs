// Browser test of the Corvelo shell: the program's loopback server, its
// content security policy, and the view it serves, driven in Chromium.
//
//   CORVELO_BIN=build/corvelo node --test tests/e2e/
//
// Starts `$CORVELO_BIN serve`, signs in once with the key it prints (the
// session cookie then rides along with every request of the browser context)
// and checks what a person, and an attacker's page script, would meet.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { after, before, describe, test } from "node:test";

const require = createRequire(new URL("../../web/package.json", import.meta.url));

function loadPlaywright() {
  try {
    return require("playwright-core");
  } catch (error) {
    throw new Error(`playwright-core is not installed for web/ (run "npm ci" in web/): ${error.message}`);
  }
}

const CHROMIUM_OPTIONS = {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
};

const READY_TIMEOUT_MS = 30_000;
const TEST_TIMEOUT = { timeout: 90_000 };
const READY_LINE = /^http:\/\/127\.0\.0\.1:(\d{1,5})\/\?key=([^&#\s]+)$/;

const FOOTER_TEXT = "Corvelo · Feasibility preview";
const NATIVE_MEDIA_PLATFORM = "/ipc/plugin%3Anative-media%7Cget_platform";

// ---------------------------------------------------------------------------
// The program under test

/**
 * Runs `BIN serve` and resolves once it has printed its address line.
 * Rejects, with whatever the program wrote to stderr, if it exits first,
 * prints something else, or stays silent for too long.
 */
function startServer(bin) {
  const child = spawn(bin, ["serve"], { stdio: ["ignore", "pipe", "pipe"] });
  const server = {
    child,
    stderr: "",
    exit: null,
    /** A note for failure messages when the server has died or complained. */
    note() {
      const parts = [];
      if (this.exit !== null) parts.push(`the server exited (${this.exit})`);
      const tail = this.stderr.trim().split("\n").slice(-15).join("\n");
      if (tail !== "") parts.push(`server stderr ends with:\n${tail}`);
      return parts.length > 0 ? `\n[${parts.join("; ")}]` : "";
    },
  };
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (text) => {
    server.stderr = (server.stderr + text).slice(-16_384);
  });
  // Safety net should the test process itself end without running `after`.
  const killOnExit = () => child.kill("SIGKILL");
  process.once("exit", killOnExit);
  child.once("exit", (code, signal) => {
    server.exit = signal !== null ? `signal ${signal}` : `code ${code}`;
    process.removeListener("exit", killOnExit);
  });

  return new Promise((resolve, reject) => {
    let stdout = "";
    let settled = false;
    const settle = (error, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (error) reject(Object.assign(error, { server }));
      else resolve(value);
    };
    const timer = setTimeout(
      () => settle(new Error(`"${bin} serve" printed no address line within ${READY_TIMEOUT_MS / 1000} s${server.note()}`)),
      READY_TIMEOUT_MS,
    );
    child.once("error", (error) => settle(new Error(`could not start "${bin} serve": ${error.message}`)));
    child.once("exit", () =>
      settle(new Error(`"${bin} serve" exited before printing its address${server.note()}`)),
    );
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text) => {
      if (settled) return; // keep draining the pipe; later output is not ours to read
      stdout += text;
      const newline = stdout.indexOf("\n");
      if (newline === -1) return;
      const line = stdout.slice(0, newline).replace(/\r$/, "");
      const match = READY_LINE.exec(line);
      if (match === null) {
        settle(new Error(`"${bin} serve" should print "http://127.0.0.1:PORT/?key=KEY", printed ${JSON.stringify(line)}`));
        return;
      }
      const origin = `http://127.0.0.1:${match[1]}`;
      settle(null, Object.assign(server, { origin, keyUrl: line }));
    });
  });
}

async function stopServer(server) {
  if (server === undefined || server.exit !== null) return;
  const exited = new Promise((resolve) => server.child.once("exit", resolve));
  server.child.kill("SIGTERM");
  const timer = setTimeout(() => server.child.kill("SIGKILL"), 5_000);
  await exited;
  clearTimeout(timer);
}

// ---------------------------------------------------------------------------
// Page helpers

/** The script-src directive's nonces, from a Content-Security-Policy header. */
function scriptNonces(csp) {
  const directive = csp
    .split(";")
    .map((part) => part.trim().split(/\s+/))
    .find(([name]) => name.toLowerCase() === "script-src");
  assert.ok(directive, `the Content-Security-Policy has no script-src directive: ${csp}`);
  return directive
    .slice(1)
    .map((source) => /^'nonce-([^']+)'$/.exec(source)?.[1])
    .filter((nonce) => nonce !== undefined);
}

/** The nonce attribute of the page's only inline script, read from the served HTML. */
function inlineScriptNonce(html) {
  const inline = [...html.matchAll(/<script\b([^>]*)>/gi)].map((m) => m[1]).filter((attrs) => !/\bsrc\s*=/i.test(attrs));
  assert.equal(inline.length, 1, `the page should have exactly one inline script, has ${inline.length}`);
  const nonce = /\bnonce\s*=\s*"([^"]*)"/i.exec(inline[0])?.[1];
  assert.ok(nonce, `the inline script carries no nonce attribute: <script${inline[0]}>`);
  return nonce;
}

/**
 * Loads `path` and returns the navigation's nonce from the CSP header and from
 * the HTML, after checking the two agree and the nonce looks fresh.
 */
async function loadWithNonce(page, url) {
  const response = await page.goto(url);
  assert.ok(response, `no response for ${url}`);
  assert.equal(response.status(), 200, `${url} answered ${response.status()}`);
  const csp = response.headers()["content-security-policy"];
  assert.ok(csp, `${url} was served without a Content-Security-Policy header`);
  const headerNonces = scriptNonces(csp);
  assert.equal(headerNonces.length, 1, `script-src should name exactly one nonce: ${csp}`);
  const htmlNonce = inlineScriptNonce(await response.text());
  assert.doesNotMatch(htmlNonce, /__CORVELO_/, "the server did not replace the nonce placeholder in the HTML");
  assert.equal(htmlNonce, headerNonces[0], "the inline script's nonce differs from the one in the CSP header");
  assert.match(htmlNonce, /^[A-Za-z0-9+/_-]{16,}={0,2}$/, "the nonce should be at least 16 base64 characters");
  return htmlNonce;
}

/** Adds listeners that record CSP violations, page errors and console errors. */
async function watchPage(page) {
  const problems = [];
  page.on("pageerror", (error) => problems.push(`uncaught: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  await page.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (event) => {
      window.__cspViolations.push(`${event.violatedDirective} blocked ${event.blockedURI || "an inline resource"}`);
    });
  });
  return problems;
}

/** Waits for queued violation reports, then returns those seen so far. */
async function cspViolations(page) {
  return page.evaluate(async () => {
    await new Promise((resolve) => setTimeout(resolve, 100));
    return window.__cspViolations;
  });
}

// ---------------------------------------------------------------------------

describe("Corvelo shell", () => {
  let server;
  let browser;
  let context;
  let signIn;

  before(async () => {
    const bin = process.env.CORVELO_BIN;
    assert.ok(bin, "CORVELO_BIN is not set; point it at the built corvelo program, e.g. CORVELO_BIN=build/corvelo");
    const { chromium } = loadPlaywright();
    server = await startServer(bin);
    browser = await chromium.launch(CHROMIUM_OPTIONS);
    context = await browser.newContext({ viewport: { width: 1024, height: 720 } });
    context.setDefaultTimeout(15_000);

    // Sign in the way the desktop host does: open the printed address once.
    const page = await context.newPage();
    const response = await page.goto(server.keyUrl);
    signIn = {
      redirectStatus: (await response?.request().redirectedFrom()?.response())?.status(),
      finalUrl: page.url(),
      status: response?.status(),
      cookies: await context.cookies(server.origin),
    };
    await page.close();
  });

  after(async () => {
    await browser?.close();
    await stopServer(server);
  });

  test("opening the printed address sets a strict session cookie and drops the key from the address", TEST_TIMEOUT, () => {
    assert.equal(signIn.redirectStatus, 302, `the key address should redirect with 302${server.note()}`);
    assert.equal(signIn.finalUrl, `${server.origin}/`, "the redirect should lead to the same address without the key");
    assert.equal(signIn.status, 200, `the start page answered ${signIn.status} after signing in${server.note()}`);
    const session = signIn.cookies.filter((cookie) => cookie.httpOnly && cookie.sameSite === "Strict");
    assert.equal(
      session.length,
      1,
      `expected one HttpOnly SameSite=Strict cookie, got ${JSON.stringify(signIn.cookies)}`,
    );
  });

  describe("start page", () => {
    test("loads under a nonce-based CSP and shows the workspace", TEST_TIMEOUT, async () => {
      const page = await context.newPage();
      const problems = await watchPage(page);
      await loadWithNonce(page, `${server.origin}/`);

      assert.equal(
        await page.evaluate(() => document.documentElement.dataset.boot),
        "ready",
        "the nonced inline script did not run",
      );
      await page.getByRole("heading", { name: /A quick change\./ }).waitFor();
      const chooseFiles = page.getByRole("button", { name: "Choose files" });
      assert.ok(await chooseFiles.isVisible(), "the empty workspace offers “Choose files”");

      const footer = page.locator("footer");
      assert.ok(await footer.getByText(FOOTER_TEXT, { exact: true }).isVisible(), `the footer should read “${FOOTER_TEXT}”`);
      const labLink = footer.getByRole("link", { name: "Codec diagnostics", exact: true });
      assert.ok(await labLink.isVisible(), "the footer has no visible “Codec diagnostics” link");
      assert.equal(await labLink.getAttribute("href"), "/?lab=1");

      assert.deepEqual(await cspViolations(page), [], "loading the start page broke the content security policy");
      assert.deepEqual(problems, [], "the start page reported errors");
      await page.close();
    });

    test("refuses inline script without the nonce and issues a new nonce per response", TEST_TIMEOUT, async () => {
      const page = await context.newPage();
      await watchPage(page);
      const first = await loadWithNonce(page, `${server.origin}/`);

      const injectedRan = await page.evaluate(() => {
        const script = document.createElement("script");
        script.textContent = "window.__injectedScriptRan = true;";
        document.body.append(script);
        return window.__injectedScriptRan === true;
      });
      assert.equal(injectedRan, false, "an inline script without the nonce ran");
      const violations = await cspViolations(page);
      assert.ok(
        violations.some((v) => v.startsWith("script-src")),
        `blocking the injected script should report a script-src violation, saw ${JSON.stringify(violations)}`,
      );

      const second = await loadWithNonce(page, `${server.origin}/`);
      assert.notEqual(second, first, "two loads of the page got the same nonce (is the HTML cached? it needs no-store)");
      await page.close();
    });

    test("serves the icon and the sample credits page", TEST_TIMEOUT, async () => {
      const page = await context.newPage();
      await watchPage(page);
      await page.goto(`${server.origin}/`);
      const icon = await page.evaluate(async () => {
        const image = new Image();
        image.src = "/corvelo-icon.png";
        try {
          await image.decode();
          return `${image.naturalWidth}x${image.naturalHeight}`;
        } catch (error) {
          return `not decodable: ${error}`;
        }
      });
      assert.equal(icon, "256x256", "/corvelo-icon.png should be a 256×256 image");

      const credits = await page.goto(`${server.origin}/sample-credits.html`);
      assert.equal(credits?.status(), 200, "/sample-credits.html is not served");
      assert.equal(await page.title(), "Corvelo sample media credits");
      assert.deepEqual(await cspViolations(page), [], "the credits page broke the content security policy");
      await page.close();
    });
  });

  describe("window behaviour", () => {
    // Synthetic events dispatched on <body>; `stops` says which behaviour
    // should cancel them: "zoom" (host or touch-first device), "menu" (host
    // only) or null (never).
    const EVENTS = [
      { label: "Control + '+'", type: "keydown", init: { key: "+", ctrlKey: true }, stops: "zoom" },
      { label: "Control + '='", type: "keydown", init: { key: "=", ctrlKey: true }, stops: "zoom" },
      { label: "Control + '-'", type: "keydown", init: { key: "-", ctrlKey: true }, stops: "zoom" },
      { label: "Control + '0'", type: "keydown", init: { key: "0", ctrlKey: true }, stops: "zoom" },
      { label: "Command + '+'", type: "keydown", init: { key: "+", metaKey: true }, stops: "zoom" },
      { label: "Control + wheel", type: "wheel", init: { deltaY: -120, ctrlKey: true }, stops: "zoom" },
      { label: "gesturestart", type: "gesturestart", init: {}, stops: "zoom" },
      { label: "gesturechange", type: "gesturechange", init: {}, stops: "zoom" },
      { label: "two-finger touchmove", type: "touchmove", touches: 2, init: {}, stops: "zoom" },
      { label: "contextmenu", type: "contextmenu", init: { button: 2 }, stops: "menu" },
      { label: "plain '+'", type: "keydown", init: { key: "+" }, stops: null },
      { label: "Control + 'a'", type: "keydown", init: { key: "a", ctrlKey: true }, stops: null },
      { label: "plain wheel", type: "wheel", init: { deltaY: -120 }, stops: null },
      { label: "one-finger touchmove", type: "touchmove", touches: 1, init: {}, stops: null },
    ];

    const MODES = [
      { name: "in the desktop host", host: true, coarse: false },
      { name: "in a browser on a touch-first device", host: false, coarse: true },
      { name: "in a plain browser with a fine pointer", host: false, coarse: false },
    ];

    async function openIn(mode) {
      const page = await context.newPage();
      const problems = await watchPage(page);
      if (mode.host) {
        await page.addInitScript(() => {
          window.__CORVELO_HOST__ = true;
        });
      }
      if (mode.coarse) {
        // Stands in for a touch screen: only the pointer query is answered differently.
        await page.addInitScript(() => {
          const real = window.matchMedia.bind(window);
          window.matchMedia = (query) =>
            query.replace(/\s+/g, "") === "(pointer:coarse)"
              ? { matches: true, media: query, onchange: null, addEventListener() {}, removeEventListener() {},
                  addListener() {}, removeListener() {}, dispatchEvent: () => true }
              : real(query);
        });
      }
      await page.goto(`${server.origin}/`);
      await page.locator("footer").waitFor();
      return { page, problems };
    }

    for (const mode of MODES) {
      test(`${mode.name}: root class and cancelled events`, TEST_TIMEOUT, async () => {
        const { page, problems } = await openIn(mode);
        if (!mode.host && !mode.coarse) {
          assert.equal(
            await page.evaluate(() => matchMedia("(pointer: coarse)").matches),
            false,
            "precondition: headless Chromium should report a fine pointer",
          );
        }
        const windowed = mode.host || mode.coarse;
        assert.equal(
          await page.evaluate(() => document.documentElement.classList.contains("corvelo-window")),
          windowed,
          windowed ? "the root element lacks the corvelo-window class" : "the root element has the corvelo-window class",
        );

        const cancelled = await page.evaluate((events) => {
          const make = ({ type, init, touches }) => {
            const base = { bubbles: true, cancelable: true, ...init };
            switch (type) {
              case "keydown":
                return new KeyboardEvent(type, base);
              case "wheel":
                return new WheelEvent(type, base);
              case "contextmenu":
                return new MouseEvent(type, base);
              case "touchmove": {
                const points = Array.from(
                  { length: touches },
                  (_, i) => new Touch({ identifier: i + 1, target: document.body, clientX: 100 + 40 * i, clientY: 100 }),
                );
                return new TouchEvent(type, { ...base, touches: points, targetTouches: points, changedTouches: points });
              }
              default:
                return new Event(type, base);
            }
          };
          return Object.fromEntries(
            events.map((entry) => {
              const event = make(entry);
              document.body.dispatchEvent(event);
              return [entry.label, event.defaultPrevented];
            }),
          );
        }, EVENTS);

        const expected = Object.fromEntries(
          EVENTS.map((e) => [e.label, (e.stops === "zoom" && windowed) || (e.stops === "menu" && mode.host)]),
        );
        assert.deepEqual(cancelled, expected, "default-prevented per event (true = cancelled by the page)");
        assert.deepEqual(problems, [], "the page reported errors");
        await page.close();
      });
    }

    test("in the desktop host, real Control+= and Control+wheel leave the zoom alone", TEST_TIMEOUT, async () => {
      const { page } = await openIn(MODES[0]);
      // Listeners added after the page's own, on the same target, see whether the page cancelled the event.
      await page.evaluate(() => {
        window.__seen = [];
        const record = (event) =>
          window.__seen.push(`${event.type}${event.ctrlKey ? "+ctrl" : ""}${event.key ? ` ${event.key}` : ""}: ${event.defaultPrevented}`);
        window.addEventListener("keydown", record);
        window.addEventListener("wheel", record, { passive: true });
        window.addEventListener("contextmenu", record);
      });
      const zoom = () => page.evaluate(() => ({ scale: window.visualViewport?.scale, dpr: window.devicePixelRatio }));
      const before = await zoom();

      await page.mouse.move(400, 300);
      await page.keyboard.press("Control+Equal");
      await page.keyboard.down("Control");
      await page.mouse.wheel(0, -400);
      await page.keyboard.up("Control");
      await page.mouse.click(400, 300, { button: "right" });
      await page.waitForTimeout(300);

      assert.deepEqual(await zoom(), before, "the page zoom changed");
      const seen = await page.evaluate(() => window.__seen);
      for (const expected of ["keydown+ctrl =: true", "wheel+ctrl: true", "contextmenu: true"]) {
        assert.ok(seen.includes(expected), `expected “${expected}” among the real input events, saw ${JSON.stringify(seen)}`);
      }
      await page.close();
    });
  });

  describe("loopback channel", () => {
    const post = (body) => ({
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });

    test("the page's own requests are answered", TEST_TIMEOUT, async () => {
      const page = await context.newPage();
      await page.goto(`${server.origin}/`);
      const answers = await page.evaluate(
        async ({ requests, init }) => {
          const results = {};
          for (const [path, body] of requests) {
            const response = await fetch(path, { ...init, body: JSON.stringify(body) });
            results[path] = {
              status: response.status,
              type: response.headers.get("content-type") ?? "",
              body: await response.text(),
            };
          }
          return results;
        },
        {
          requests: [
            [NATIVE_MEDIA_PLATFORM, { payload: {} }],
            ["/ipc/ping", {}],
          ],
          init: { method: "POST", headers: { "Content-Type": "application/json" } },
        },
      );

      for (const [path, answer] of Object.entries(answers)) {
        assert.ok(answer.status >= 200 && answer.status < 300, `${path} answered ${answer.status}: ${answer.body}${server.note()}`);
        assert.match(answer.type, /^application\/json\b/, `${path} answered with content type “${answer.type}”`);
        assert.doesNotThrow(() => JSON.parse(answer.body), `${path} answered with invalid JSON: ${answer.body}`);
      }
      assert.deepEqual(JSON.parse(answers[NATIVE_MEDIA_PLATFORM].body), { available: false });
      await page.close();
    });

    test("a request without the session cookie is refused with 403", TEST_TIMEOUT, async () => {
      for (const [path, body] of [
        [NATIVE_MEDIA_PLATFORM, { payload: {} }],
        ["/ipc/ping", {}],
      ]) {
        const response = await fetch(server.origin + path, post(body));
        await response.arrayBuffer();
        assert.equal(response.status, 403, `${path} without the cookie answered ${response.status}, not 403`);
      }
    });
  });

  describe("codec diagnostics", () => {
    test("lists the engine's encoders and decoders", TEST_TIMEOUT, async () => {
      const page = await context.newPage();
      const problems = await watchPage(page);
      await page.goto(`${server.origin}/?lab=1`);
      await page.getByRole("heading", { name: "Codec diagnostics", level: 1 }).waitFor();

      // Either the lists or an error line appear once the engine has answered.
      await page.locator("li, [role=alert]").first().waitFor();
      const error = page.getByRole("alert");
      if (await error.count()) assert.fail(`the diagnostics page shows “${await error.innerText()}”${server.note()}`);

      for (const section of ["Encoders", "Decoders"]) {
        const items = await page.getByRole("region", { name: section }).getByRole("listitem").count();
        assert.ok(items >= 1, `the ${section} section lists no codec`);
      }
      assert.equal(await page.getByRole("link", { name: "Back to the workspace" }).getAttribute("href"), "/");
      assert.deepEqual(await cspViolations(page), [], "the diagnostics page broke the content security policy");
      assert.deepEqual(problems, [], "the diagnostics page reported errors");
      await page.close();
    });
  });
});
