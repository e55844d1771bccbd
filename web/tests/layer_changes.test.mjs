import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { LayerChanges, changedById, movedById } = await loadTs("src/layers/layer_changes.ts");

// A core that answers each list when told to, and records the order it got them in.
function slowCore() {
  const received = [];
  const answers = [];
  const send = (layers) => {
    received.push(layers);
    return new Promise((resolve) => answers.push(resolve));
  };
  const answerNext = async () => {
    answers.shift()();
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { received, send, answerNext };
}

describe("layer edits handed to the core", () => {
  const shown = [{ id: "a", size: 6, anchor: "bottom" }, { id: "b", size: 6, anchor: "bottom" }];

  test("a second edit before the first is answered builds on the first", async () => {
    const core = slowCore();
    const changes = new LayerChanges(core.send);
    // A size typed, then a position clicked, while the screen still shows the old list.
    changes.hand(changedById(changes.base(shown), "a", { size: 25 }));
    changes.hand(changedById(changes.base(shown), "a", { anchor: "top" }));
    assert.deepEqual(core.received[1][0], { id: "a", size: 25, anchor: "top" });
    // The first answer does not make edits forget the second list, still on its way.
    await core.answerNext();
    assert.deepEqual(changes.base(shown)[0], { id: "a", size: 25, anchor: "top" });
    await core.answerNext();
    // Once every list is answered, edits build on what the screen shows again.
    const updated = [{ id: "a", size: 30, anchor: "top" }];
    assert.equal(changes.base(updated), updated);
  });

  test("a refused list is not built on", async () => {
    let calls = 0;
    const changes = new LayerChanges(() => (++calls === 1 ? Promise.reject(new Error("refused")) : Promise.resolve()));
    const next = changedById(shown, "a", { size: 40 });
    await assert.rejects(changes.hand(next));
    assert.equal(changes.base(shown), shown);
    await changes.hand(shown);
    assert.equal(calls, 2);
  });

  test("edits find their layer by id", () => {
    assert.deepEqual(movedById(shown, "b", -1).map((l) => l.id), ["b", "a"]);
    assert.equal(movedById(shown, "a", -1), shown, "the first layer does not move up");
    assert.equal(movedById(shown, "gone", 1), shown);
    assert.deepEqual(changedById(shown, "b", { size: 9 })[1], { id: "b", size: 9, anchor: "bottom" });
    assert.deepEqual(changedById(shown, "gone", { size: 9 }), shown);
  });
});
