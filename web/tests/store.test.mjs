import assert from "node:assert/strict";
import { test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { createStore } = await loadTs("src/state/store.ts");

test("an older snapshot never replaces a newer one, and waiters wake at their version", async () => {
  const store = createStore();
  const seen = [];
  store.subscribe((s) => seen.push(s.version));
  const waiting = store.whenVersion(5);
  let woke = null;
  waiting.then((s) => (woke = s.version));

  assert.equal(store.offer({ version: 4 }), true);
  assert.equal(store.offer({ version: 7 }), true);
  assert.equal(store.offer({ version: 6 }), false); // the late getState answer
  assert.equal(store.offer({ version: 7 }), true); // the same version again is harmless
  await waiting;
  assert.equal(woke, 7);
  assert.deepEqual(seen, [4, 7, 7]);
  assert.equal(store.current().version, 7);
  assert.equal((await store.whenVersion(3)).version, 7);
});
