import assert from "node:assert/strict";
import { test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const { groupByKind, readCodecList } = await loadTs("src/lab/codecs.ts");

const codec = (name, kind) => ({ name, longName: `${name} codec`, kind });

test("groups codecs by kind in display order, sorted by name, unknown kinds as other", () => {
  const groups = groupByKind([
    codec("opus", "audio"),
    codec("vp9", "video"),
    codec("bin_data", "data"),
    codec("aac", "audio"),
    codec("av1", "video"),
    codec("zz", "other"),
  ]);
  assert.deepEqual(
    groups.map(({ kind, codecs }) => [kind, codecs.map((c) => c.name)]),
    [
      ["video", ["av1", "vp9"]],
      ["audio", ["aac", "opus"]],
      ["other", ["bin_data", "zz"]],
    ],
  );
});

test("reads a well-formed codec list and rejects malformed ones", () => {
  const list = { encoders: [codec("aac", "audio")], decoders: [] };
  assert.deepEqual(readCodecList(list), list);
  for (const bad of [null, [], { encoders: [] }, { encoders: [{ name: "aac" }], decoders: [] }, { encoders: "aac", decoders: [] }]) {
    assert.throws(() => readCodecList(bad), /could not be read/, `accepted ${JSON.stringify(bad)}`);
  }
});
