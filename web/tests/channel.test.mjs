import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { invoke, onHostEvent, inHost, openPage, pageParameter, onDisconnected } = await loadTs("src/channel/channel.ts");

const settled = () => new Promise((resolve) => setImmediate(resolve));

describe("invoke", () => {
  let requests;
  let nextResponse;
  const realFetch = globalThis.fetch;

  beforeEach(() => {
    requests = [];
    globalThis.fetch = async (url, init) => {
      requests.push({ url, ...init });
      return nextResponse();
    };
  });
  afterEach(() => {
    globalThis.fetch = realFetch;
  });

  test("posts the arguments as JSON to the escaped command path, same-origin", async () => {
    nextResponse = () => Response.json({ available: false });
    await invoke("plugin:native-media|get_platform", { payload: {} });
    await invoke("ping");
    assert.deepEqual(
      requests.map(({ url, method, headers, credentials, body }) => ({ url, method, headers, credentials, body })),
      [
        {
          url: "/ipc/plugin%3Anative-media%7Cget_platform",
          method: "POST",
          headers: { "Content-Type": "application/json" },
          credentials: "same-origin",
          body: '{"payload":{}}',
        },
        {
          url: "/ipc/ping",
          method: "POST",
          headers: { "Content-Type": "application/json" },
          credentials: "same-origin",
          body: "{}",
        },
      ],
    );
  });

  const answers = [
    { name: "JSON null", body: "null", type: "application/json", expect: null },
    { name: "JSON with a charset", body: '{"a":[1,2]}', type: "application/json; charset=utf-8", expect: { a: [1, 2] } },
    { name: "status 201 JSON", body: "true", type: "application/json", status: 201, expect: true },
  ];
  for (const { name, body, type, status = 200, expect } of answers) {
    test(`resolves a 2xx answer: ${name}`, async () => {
      nextResponse = () => new Response(body, { status, headers: { "Content-Type": type } });
      assert.deepEqual(await invoke("x"), expect);
    });
  }

  test("resolves a binary answer to an ArrayBuffer of its bytes", async () => {
    nextResponse = () =>
      new Response(new Uint8Array([0, 1, 254, 255]), { headers: { "Content-Type": "application/octet-stream" } });
    const answer = await invoke("thumbnail");
    assert.ok(answer instanceof ArrayBuffer, `expected an ArrayBuffer, got ${Object.prototype.toString.call(answer)}`);
    assert.deepEqual([...new Uint8Array(answer)], [0, 1, 254, 255]);
  });

  const refusals = [
    { status: 400, type: "text/plain; charset=utf-8", body: "That file is no longer on this device." },
    { status: 403, type: "text/plain", body: "This window is not signed in." },
    // The body is the message even when it looks like JSON.
    { status: 500, type: "application/json", body: '{"not":"parsed"}' },
  ];
  for (const { status, type, body } of refusals) {
    test(`rejects a ${status} answer with its body as the message`, async () => {
      nextResponse = () => new Response(body, { status, headers: { "Content-Type": type } });
      await assert.rejects(invoke("convert"), (error) => error instanceof Error && error.message === body);
    });
  }
});

describe("onHostEvent", () => {
  const realEventSource = globalThis.EventSource;
  const sources = [];

  class FakeEventSource extends EventTarget {
    constructor(url) {
      super();
      this.url = url;
      sources.push(this);
    }
  }

  beforeEach(() => {
    globalThis.EventSource = FakeEventSource;
  });
  afterEach(() => {
    globalThis.EventSource = realEventSource;
  });

  const send = (name, data) => {
    const event = new Event(name);
    event.data = data;
    sources[0].dispatchEvent(event);
  };

  test("shares one /events stream, parses payloads and unsubscribes", async (t) => {
    t.mock.method(console, "error", () => {});
    const drops = [];
    const states = [];
    const stopDrops = onHostEvent("corvelo-source-drop", (payload) => drops.push(payload));
    const stopStates = onHostEvent("state", (payload) => states.push(payload));
    await settled();
    assert.deepEqual(sources.map((s) => s.url), ["/events"], "expected exactly one EventSource on /events");

    send("corvelo-source-drop", '[{"token":"t1","name":"clip.mov"}]');
    send("state", "null");
    send("state", "not json"); // dropped, not passed on
    assert.deepEqual(drops, [[{ token: "t1", name: "clip.mov" }]]);
    assert.deepEqual(states, [null]);

    stopDrops();
    send("corvelo-source-drop", "[]");
    send("state", '{"busy":true}');
    assert.deepEqual(drops, [[{ token: "t1", name: "clip.mov" }]], "a removed handler was still called");
    assert.deepEqual(states, [null, { busy: true }]);
    stopStates();
  });
});

describe("inHost", () => {
  const realWindow = globalThis.window;
  afterEach(() => {
    globalThis.window = realWindow;
  });

  const cases = [
    { flag: true, expect: true },
    { flag: undefined, expect: false },
    { flag: "true", expect: false },
    { flag: 1, expect: false },
  ];
  for (const { flag, expect } of cases) {
    test(`is ${expect} when the host flag is ${JSON.stringify(flag)}`, () => {
      globalThis.window = { __CORVELO_HOST__: flag };
      assert.equal(inHost(), expect);
    });
  }
});

// Last: once a page is open, every later request of this module names it.
describe("openPage", () => {
  const realFetch = globalThis.fetch;
  afterEach(() => {
    globalThis.fetch = realFetch;
  });

  test("opens the page once, then commands and uploads carry its name", async () => {
    const urls = [];
    globalThis.fetch = async (url) => {
      urls.push(url);
      return url === "/ipc/openPage" ? Response.json({ page: "p 1", version: 3 }) : Response.json({});
    };
    assert.equal(await pageParameter(), "");
    const [first, second] = await Promise.all([openPage(), openPage()]);
    assert.equal(first, "p 1");
    assert.equal(second, "p 1");
    await invoke("getState");
    assert.deepEqual(urls, ["/ipc/openPage", "/ipc/getState?page=p%201"]);
    assert.equal(await pageParameter(), "&page=p%201");
  });

  test("a page the process no longer keeps is reported once", async () => {
    const gone = "This page is no longer connected to Corvelo. Reload the page to start again.";
    globalThis.fetch = async () => new Response(gone, { status: 410 });
    const reports = [];
    onDisconnected((text) => reports.push(text));
    await assert.rejects(invoke("getState"), (error) => error.message === gone);
    await assert.rejects(invoke("getState"));
    assert.deepEqual(reports, [gone]);
  });
});
