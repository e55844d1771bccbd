import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const rules = await loadTs("src/editor/trim/trim_rules.ts");
const strip = await loadTs("src/editor/trim/trim_context.ts");

describe("clampTrimValue", () => {
  const cases = [
    { name: "rounds to hundredths", handle: "start", value: 12.346, start: 0, end: 20, d: 20, want: 12.35 },
    { name: "start dragged past the end stops 0.01 before it", handle: "start", value: 15, start: 2, end: 10, d: 20, want: 9.99 },
    { name: "end dragged before the start stops 0.01 after it", handle: "end", value: 1, start: 2, end: 10, d: 20, want: 2.01 },
    { name: "start not below 0", handle: "start", value: -3, start: 2, end: 10, d: 20, want: 0 },
    { name: "end not past the clip", handle: "end", value: 25, start: 2, end: 10, d: 20, want: 20 },
    { name: "no binary noise next to the other handle", handle: "start", value: 5, start: 0, end: 1.1, d: 20, want: 1.09 },
    { name: "not a number leaves the start", handle: "start", value: NaN, start: 2, end: 10, d: 20, want: 2 },
    { name: "infinity leaves the end", handle: "end", value: Infinity, start: 2, end: 10, d: 20, want: 10 },
    { name: "shortest clip: start stays at 0", handle: "start", value: 0.5, start: 0, end: 0.01, d: 0.01, want: 0 },
    { name: "shortest clip: end stays at its end", handle: "end", value: 0, start: 0, end: 0.01, d: 0.01, want: 0.01 },
  ];
  for (const c of cases) {
    test(c.name, () => assert.equal(rules.clampTrimValue(c.handle, c.value, c.start, c.end, c.d), c.want));
  }

  test("an empty clip still spans 0.01 s", () => {
    assert.equal(rules.timelineDuration(0), 0.01);
    assert.deepEqual(rules.trimRange({ duration: 0, settings: {} }), { duration: 0.01, start: 0, end: 0.01 });
  });
});

describe("trim range and texts", () => {
  test("a missing end means the whole clip", () => {
    const range = rules.trimRange({ duration: 10, settings: { start: 4 } });
    assert.deepEqual(range, { duration: 10, start: 4, end: 10 });
    assert.equal(rules.trimSummary(range), "Full 10.00 s · Selected 6.00 s");
  });

  test("ruler labels run from 0 to the end in eighths", () => {
    assert.deepEqual(rules.rulerLabels(10), [
      "0.00 s", "1.25 s", "2.50 s", "3.75 s", "5.00 s", "6.25 s", "7.50 s", "8.75 s", "10.00 s",
    ]);
  });

  test("field text: two decimals at most, trailing zeros dropped", () => {
    const cases = [
      [12.346, "12.35"],
      [12.5, "12.5"],
      [12, "12"],
      [9.999, "10"],
      [-0, "0"],
      [0.05, "0.05"],
    ];
    for (const [value, want] of cases) assert.equal(rules.fieldText(value), want, String(value));
  });
});

describe("handle keys", () => {
  const range = { duration: 10, start: 2, end: 8 };
  const windowLength = 5;
  const cases = [
    ["start", "ArrowLeft", false, 1.99],
    ["start", "ArrowDown", true, 1.9],
    ["start", "ArrowRight", true, 2.1],
    ["end", "ArrowUp", false, 8.01],
    ["start", "PageUp", false, 2.5],
    ["end", "PageDown", false, 7.5],
    ["start", "Home", false, 0],
    ["end", "Home", false, 2.01],
    ["start", "End", false, 7.99],
    ["end", "End", false, 10],
    ["start", "Enter", false, null],
  ];
  for (const [handle, key, shiftKey, want] of cases) {
    test(`${handle} ${shiftKey ? "Shift+" : ""}${key}`, () => {
      assert.equal(rules.valueAfterKey(handle, { key, shiftKey }, range, windowLength), want);
    });
  }

  test("steps stop at the clip's end and next to the other handle", () => {
    assert.equal(rules.valueAfterKey("end", { key: "PageUp", shiftKey: false }, { duration: 10, start: 2, end: 9.8 }, 5), 10);
    assert.equal(rules.valueAfterKey("start", { key: "ArrowRight", shiftKey: true }, { duration: 10, start: 7.95, end: 8 }, 5), 7.99);
  });
});

describe("zoom", () => {
  // A 424 px viewport leaves a 400 px timeline at 1×.
  const viewport = 424;
  const d = 100;

  test("zooming keeps the anchor time under the anchor point", () => {
    const view = rules.zoomIn(1, { time: 50, x: viewport / 2 }, viewport, d);
    assert.deepEqual(view, { zoom: 2, scroll: 200 });
    const left = rules.leftEdgeFor(view.scroll, viewport, view.zoom, d);
    assert.deepEqual(rules.visibleWindow(left, view.zoom, d), { from: 25, to: 75 });
  });

  test("the scroll position stays inside the timeline", () => {
    assert.deepEqual(rules.zoomIn(1, { time: 0, x: 212 }, viewport, d), { zoom: 2, scroll: 0 });
    // 800 px timeline + 24 px inset in a 424 px viewport: at most 400 px.
    assert.deepEqual(rules.zoomIn(1, { time: 100, x: 212 }, viewport, d), { zoom: 2, scroll: 400 });
  });

  test("limits, fit and holding a handle", () => {
    assert.equal(rules.zoomIn(16, { time: 50, x: 212 }, viewport, d), null);
    assert.equal(rules.zoomOut(1, { time: 50, x: 212 }, viewport, d), null);
    assert.equal(rules.zoomOut(2, { time: 50, x: 212 }, viewport, d).zoom, 1);
    assert.deepEqual(rules.fitView(), { zoom: 1, scroll: 0 });
    assert.equal(rules.holdZoom(1, { time: 50, x: 212 }, viewport, d).zoom, 4);
    assert.equal(rules.holdZoom(8, { time: 50, x: 212 }, viewport, d).zoom, 16);
    assert.equal(rules.holdZoom(16, { time: 50, x: 212 }, viewport, d), null);
  });

  test("a tiny viewport still has a 1 px timeline", () => {
    assert.equal(rules.timelineWidth(10, 4), 4);
    assert.equal(rules.timelineWidth(400, 2), 752);
  });
});

describe("source context strip", () => {
  function deferred() {
    let resolve, reject;
    const promise = new Promise((yes, no) => {
      resolve = yes;
      reject = no;
    });
    return { promise, resolve, reject };
  }

  function harness() {
    const requests = [];
    const notes = [];
    const states = [];
    const loader = strip.createContextLoader(
      (args) => {
        const answer = deferred();
        requests.push({ args, answer });
        return answer.promise;
      },
      (state) => {
        states.push(state);
        notes.push(rules.contextNote(state));
      },
    );
    return { loader, requests, notes, states };
  }

  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const thumbnails = (from, to) => ({ kind: "thumbnails", url: "/blob/7", from, to });

  test("asks once the view has been still for 200 ms, with the last window", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    const { loader, requests, notes } = harness();
    loader.show("a", { from: 0, to: 10 });
    t.mock.timers.tick(150);
    loader.show("a", { from: 2, to: 7 });
    t.mock.timers.tick(199);
    assert.equal(requests.length, 0);
    t.mock.timers.tick(1);
    assert.deepEqual(requests.map((r) => r.args), [{ id: "a", from: 2, to: 7 }]);
    assert.deepEqual(notes, ["Loading source context…"]);
    requests[0].answer.resolve(thumbnails(2, 7));
    await settle();
    assert.equal(notes.at(-1), "Actual source frames · thumbnails refresh as you zoom and scroll");
  });

  test("an answer overtaken by a newer request is dropped", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    const { loader, requests, states } = harness();
    loader.show("a", { from: 0, to: 10 });
    t.mock.timers.tick(200);
    loader.show("a", { from: 0, to: 5 });
    t.mock.timers.tick(200);
    requests[1].answer.resolve({ kind: "waveform", peaks: [0.5], from: 0, to: 5, sampled: false });
    requests[0].answer.resolve(thumbnails(0, 10)); // late
    await settle();
    const last = states.at(-1);
    assert.equal(last.context.to, 5);
    assert.equal(rules.contextNote(last), "Source waveform · decoded audio peaks");
  });

  test("a failure leaves no strip and says trimming still works", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    const { loader, requests, states } = harness();
    loader.show("a", { from: 0, to: 90 });
    t.mock.timers.tick(200);
    requests[0].answer.resolve({ kind: "waveform", peaks: [0.1, 0.2], from: 0, to: 90, sampled: true });
    await settle();
    assert.equal(rules.contextNote(states.at(-1)), "Sampled source waveform · zoom in for detailed PCM peaks");
    loader.show("a", { from: 0, to: 45 });
    t.mock.timers.tick(200);
    requests[1].answer.reject(new Error("This runtime cannot decode the source waveform."));
    await settle();
    assert.equal(states.at(-1).context, null);
    assert.equal(rules.contextNote(states.at(-1)), "Source context unavailable. Trimming still works.");
  });

  test("nothing is asked or shown after the editor is gone", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    const { loader, requests, states } = harness();
    loader.show("a", { from: 0, to: 10 });
    t.mock.timers.tick(200);
    loader.show("a", { from: 0, to: 5 });
    loader.dispose();
    t.mock.timers.tick(200);
    requests[0].answer.resolve(thumbnails(0, 10));
    await settle();
    assert.equal(requests.length, 1);
    assert.equal(states.length, 1); // only the first "loading"
  });

  test("waveform bars: centred lines at least 1 high, 28 at full scale", () => {
    assert.deepEqual(rules.waveformLines([0, 0.5, 1]), [
      { x: 0.5, top: 29, bottom: 31 },
      { x: 1.5, top: 16, bottom: 44 },
      { x: 2.5, top: 2, bottom: 58 },
    ]);
  });
});
