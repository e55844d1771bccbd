import assert from "node:assert/strict";
import { test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { inTurn } = await loadTs("src/state/in_turn.ts");

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

test("each call starts once the one before has settled, failed ones included", async () => {
  const started = [];
  const finish = {};
  const call = (name) => () => {
    started.push(name);
    return new Promise((resolve, reject) => (finish[name] = { resolve, reject }));
  };
  const turn = inTurn();
  const edit = turn(call("edit"));
  const refused = turn(call("refused"));
  const exported = turn(call("export"));
  await tick();
  assert.deepEqual(started, ["edit"], "a later call left before the edit was answered");
  finish.edit.resolve(1);
  assert.equal(await edit, 1);
  await tick();
  assert.deepEqual(started, ["edit", "refused"]);
  finish.refused.reject(new Error("refused"));
  await assert.rejects(refused, /refused/);
  await tick();
  assert.deepEqual(started, ["edit", "refused", "export"]);
  finish.export.resolve(3);
  assert.equal(await exported, 3);
});
