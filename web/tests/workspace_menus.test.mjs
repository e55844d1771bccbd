import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { loadTs } from "./load_ts.mjs";

const menus = await loadTs("src/menu/workspace_menus.ts");
const { cycleIndex } = await loadTs("src/dialog/modal.ts");
const files = await loadTs("src/files/files_rules.ts");

const item = (over = {}) => ({
  id: "a",
  name: "a.wav",
  kind: "audio",
  duration: 65.3,
  enabled: true,
  fileSize: 1000,
  sourceToken: "tok",
  ...over,
});

const snapshot = (over = {}) => ({
  exporting: false,
  adding: false,
  batchView: true,
  items: [item()],
  inScope: ["a"],
  canExport: true,
  save: { canSave: true },
  ...over,
});

const facts = (s = {}, uploading = false) => ({ s: snapshot(s), uploading });

/** Entries as [label, disabled, destructive], the shape a person sees. */
const shown = (entries) => entries.map((e) => [e.label, e.disabled, e.destructive]);

describe("row menu", () => {
  const cases = [
    {
      name: "an enabled file, nothing busy",
      item: {},
      expect: [
        ["Edit file", false, false],
        ["Download original", false, false],
        ["Convert & export", false, false],
        ["Disable file", false, false],
        ["Delete from queue", false, true],
      ],
    },
    {
      name: "a disabled file while exporting: enabling is not offered for use",
      item: { enabled: false },
      s: { exporting: true },
      expect: [
        ["Edit file", false, false],
        ["Download original", false, false],
        ["Convert & export", false, false],
        ["Enable file", true, false],
        ["Delete from queue", false, true],
      ],
    },
    {
      name: "a file without its bytes cannot be downloaded",
      item: { fileSize: 0 },
      expect: [
        ["Edit file", false, false],
        ["Download original", true, false],
        ["Convert & export", false, false],
        ["Disable file", false, false],
        ["Delete from queue", false, true],
      ],
    },
  ];
  for (const c of cases) test(c.name, () => assert.deepEqual(shown(menus.rowMenu(item(c.item), facts(c.s))), c.expect));

  test("a browser upload counts as busy", () => {
    assert.equal(menus.rowMenu(item(), facts({}, true))[3].disabled, true);
  });
});

describe("row context menu and file context menu", () => {
  const cases = [
    {
      name: "batch view: with the enable entry",
      s: {},
      row: [
        ["Edit individually", false, false],
        ["Export this file", false, false],
        ["Reveal original", false, false],
        ["Disable file", false, false],
        ["Remove from queue", false, true],
      ],
      file: [
        ["Export this file", false, false],
        ["Reveal original", false, false],
        ["Disable file", false, false],
      ],
    },
    {
      name: "File Editor: no enable or disable entry",
      s: { batchView: false },
      row: [
        ["Edit individually", false, false],
        ["Export this file", false, false],
        ["Reveal original", false, false],
        ["Remove from queue", false, true],
      ],
      file: [
        ["Export this file", false, false],
        ["Reveal original", false, false],
      ],
    },
    {
      name: "a sample has no host file to reveal; adding makes the rest unusable",
      item: { sourceToken: undefined },
      s: { batchView: false, adding: true },
      row: [
        ["Edit individually", true, false],
        ["Export this file", true, false],
        ["Reveal original", true, false],
        ["Remove from queue", true, true],
      ],
      file: [
        ["Export this file", true, false],
        ["Reveal original", true, false],
      ],
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      assert.deepEqual(shown(menus.rowContextMenu(item(c.item), facts(c.s))), c.row);
      assert.deepEqual(shown(menus.fileContextMenu(item(c.item), facts(c.s))), c.file);
    });
  }
});

describe("export context menu", () => {
  const withOutput = item({ result: { url: "/blob/x", mimeType: "audio/wav", bytes: 10 } });
  const cases = [
    { name: "nothing exported yet", s: {}, expect: [["Export selection", false, false], ["Save completed exports…", true, false]] },
    { name: "an output to save", s: { items: [withOutput] }, expect: [["Export selection", false, false], ["Save completed exports…", false, false]] },
    { name: "the core allows no save", s: { items: [withOutput], save: { canSave: false } }, expect: [["Export selection", false, false], ["Save completed exports…", true, false]] },
    { name: "while exporting", s: { items: [withOutput], exporting: true, canExport: false }, expect: [["Export selection", true, false], ["Save completed exports…", true, false]] },
    { name: "nothing in scope", s: { inScope: [], canExport: false }, expect: [["Export selection", true, false], ["Save completed exports…", true, false]] },
    { name: "a joined or combined output set up", s: { joined: { record: { format: "gif" } } }, expect: [["Export combined file", false, false], ["Save completed exports…", true, false]] },
    { name: "a batch set up for separate files", s: { joined: { record: null } }, expect: [["Export selection", false, false], ["Save completed exports…", true, false]] },
  ];
  for (const c of cases) test(c.name, () => assert.deepEqual(shown(menus.exportContextMenu(facts(c.s))), c.expect));
});

test("workspace context menu: adding needs an idle workspace, managing also needs files", () => {
  const cases = [
    { s: {}, expect: [false, false] },
    { s: { items: [] }, expect: [false, true] },
    { s: { adding: true }, expect: [true, true] },
    { s: { exporting: true }, expect: [true, true] },
  ];
  for (const c of cases) {
    const entries = menus.workspaceContextMenu(facts(c.s));
    assert.deepEqual(entries.map((e) => e.label), ["Add files…", "Manage selection…"]);
    assert.deepEqual(entries.map((e) => e.disabled), c.expect, JSON.stringify(c.s));
  }
});

test("a right click opens the menu of the place it landed on", () => {
  const place = (over = {}) => ({ rowId: null, inMediaPanel: false, inExportPanel: false, ...over });
  const cases = [
    { name: "a queue row", place: place({ rowId: "b", inMediaPanel: true }), current: null, expect: { kind: "rowContext", itemId: "b" } },
    { name: "the File Editor", place: place({ inMediaPanel: true }), current: "a", expect: { kind: "file", itemId: "a" } },
    { name: "the queue panel outside its rows", place: place({ inMediaPanel: true }), current: null, expect: { kind: "workspace", itemId: null } },
    { name: "the Export Settings panel", place: place({ inExportPanel: true }), current: "a", expect: { kind: "export", itemId: null } },
    { name: "anywhere else", place: place(), current: "a", expect: { kind: "workspace", itemId: null } },
  ];
  for (const c of cases) assert.deepEqual(menus.contextMenuFor(c.place, c.current), c.expect, c.name);
});

test("an item menu whose item has gone has no entries", () => {
  for (const kind of ["row", "rowContext", "file"]) assert.deepEqual(menus.menuEntries(kind, undefined, facts()), [], kind);
  assert.equal(menus.menuEntries("workspace", undefined, facts()).length, 2);
});

describe("files dialog", () => {
  test("Select all turns into Select none once every file is enabled", () => {
    const cases = [
      { items: [{ enabled: true }, { enabled: false }], expect: { label: "Select all", enable: true } },
      { items: [{ enabled: false }], expect: { label: "Select all", enable: true } },
      { items: [{ enabled: true }, { enabled: true }], expect: { label: "Select none", enable: false } },
      { items: [], expect: { label: "Select all", enable: true } },
    ];
    for (const c of cases) assert.deepEqual(files.selectAllButton(c.items), c.expect, JSON.stringify(c.items));
  });

  test("each file shows Image or its duration, and Done counts the enabled files", () => {
    assert.equal(files.fileDetail({ kind: "image", duration: 0 }), "Image");
    assert.equal(files.fileDetail({ kind: "video", duration: 65.3 }), "1:05.3");
    assert.equal(files.fileDetail({ kind: "audio", duration: 3 }), "0:03.0");
    assert.equal(files.doneLabel([{ enabled: true }, { enabled: false }, { enabled: true }]), "Done · 2 selected");
    assert.equal(files.doneLabel([]), "Done · 0 selected");
  });

  test("Tab and Shift+Tab wrap around the dialog's controls", () => {
    const cases = [
      { count: 4, current: 3, backwards: false, expect: 0 },
      { count: 4, current: 0, backwards: true, expect: 3 },
      { count: 4, current: 1, backwards: false, expect: 2 },
      { count: 4, current: -1, backwards: false, expect: 0 }, // the focus on the dialog itself
      { count: 4, current: -1, backwards: true, expect: 3 },
      { count: 0, current: -1, backwards: false, expect: -1 },
    ];
    for (const c of cases) assert.equal(cycleIndex(c.count, c.current, c.backwards), c.expect, JSON.stringify(c));
  });
});
