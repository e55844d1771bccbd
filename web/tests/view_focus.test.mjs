import assert from "node:assert/strict";
import { test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { focusAfterViewChange, movedText, queuePosition } = await loadTs("src/workspace/view_focus.ts");

const clip = { id: "a", name: "clip.mp4" };
const tone = { id: "b", name: "tone.wav" };
const shot = { id: "c", name: "shot.png" };
const view = (name, currentItem, items) => ({ view: name, currentItem, items });
const batch = (items) => view("batchEditor", null, items);
const editor = (id, items) => view("fileEditor", id, items);

test("the focus after a change of view, and what is said about it", () => {
  const all = [clip, tone, shot];
  const heading = { kind: "heading" };
  const cases = [
    ["same view: nothing moves", batch(all), batch([clip, tone]), null],
    ["same file in the File Editor: nothing moves", editor("a", all), editor("a", [clip]), null],
    ["Edit opens the File Editor: its heading", batch(all), editor("b", all), { target: heading, announcement: "Editing tone.wav." }],
    ["another file in the File Editor", editor("a", all), editor("c", all), { target: heading, announcement: "Editing shot.png." }],
    [
      "back to the batch: the Edit button of the file just edited",
      editor("b", all),
      batch(all),
      { target: { kind: "edit", id: "b" }, announcement: "Batch Editor, 3 files." },
    ],
    ["back to a batch of one", editor("a", [clip]), batch([clip]), { target: { kind: "edit", id: "a" }, announcement: "Batch Editor, 1 file." }],
    ["the edited file removed, others left", editor("a", all), batch([tone, shot]), { target: heading, announcement: "Removed clip.mp4." }],
    ["the last file removed", editor("a", [clip]), view("empty", null, []), { target: heading, announcement: "Removed clip.mp4." }],
    ["files added to the empty workspace: the heading says enough", view("empty", null, []), batch([clip, tone]), { target: heading, announcement: null }],
    ["the first of several files added", view("empty", null, []), editor("a", [clip]), { target: heading, announcement: null }],
    ["the second added while the first is open", editor("a", [clip]), batch([clip, tone]), { target: heading, announcement: null }],
    ["every file disabled", batch(all), view("noFile", null, all), { target: heading, announcement: null }],
  ];
  for (const [name, before, after, expected] of cases) assert.deepEqual(focusAfterViewChange(before, after), expected, name);
});

test("a row moved by the keyboard tells its new place", () => {
  const items = [clip, tone, shot];
  assert.deepEqual(queuePosition(items, "b"), { position: 2, count: 3 });
  assert.equal(queuePosition(items, "gone"), null);
  assert.equal(movedText("tone.wav", 2, 3), "Moved tone.wav to position 2 of 3.");
});
