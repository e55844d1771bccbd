// The workspace's five menus: which entries each shows, in which order, and
// which are usable, read off the snapshot. Pure, so the rules are checked
// without a browser; Workspace.tsx turns each action into its intent.

import type { Item, Snapshot } from "../state/snapshot";

export type MenuKind = "row" | "rowContext" | "file" | "export" | "workspace";

export type MenuAction =
  | "edit"
  | "downloadOriginal"
  | "export"
  | "toggle"
  | "delete"
  | "reveal"
  | "exportSelection"
  | "saveCompleted"
  | "addFiles"
  | "manageSelection";

export interface MenuEntryModel {
  label: string;
  action: MenuAction;
  disabled: boolean;
  destructive: boolean;
}

/** What the menus read besides the item: the snapshot and whether this page is uploading. */
export interface MenuFacts {
  s: Pick<Snapshot, "exporting" | "adding" | "batchView" | "items" | "joined" | "canExport" | "save" | "inScope">;
  /** Browser uploads count as an addition. */
  uploading: boolean;
}

/** The menus' "busy": a run or an addition is going on. */
export function menusBusy({ s, uploading }: MenuFacts): boolean {
  return s.exporting || s.adding || uploading;
}

const entry = (label: string, action: MenuAction, disabled = false, destructive = false): MenuEntryModel => ({
  label,
  action,
  disabled,
  destructive,
});

const toggleEntry = (item: Item, busy: boolean) => entry(item.enabled ? "Disable file" : "Enable file", "toggle", busy);

/** The row's menu button. */
export function rowMenu(item: Item, facts: MenuFacts): MenuEntryModel[] {
  const busy = menusBusy(facts);
  return [
    entry("Edit file", "edit"),
    entry("Download original", "downloadOriginal", item.fileSize <= 0),
    entry("Convert & export", "export"),
    toggleEntry(item, busy),
    entry("Delete from queue", "delete", false, true),
  ];
}

/** A right click on a row, or the context-menu key on its edit button. */
export function rowContextMenu(item: Item, facts: MenuFacts): MenuEntryModel[] {
  const busy = menusBusy(facts);
  const entries = [
    entry("Edit individually", "edit", busy),
    entry("Export this file", "export", busy),
    entry("Reveal original", "reveal", item.sourceToken === undefined || item.sourceToken === ""),
  ];
  if (facts.s.batchView) entries.push(toggleEntry(item, busy));
  entries.push(entry("Remove from queue", "delete", busy, true));
  return entries;
}

/** A right click in the media panel while an item is current: the row context menu without edit and remove. */
export function fileContextMenu(item: Item, facts: MenuFacts): MenuEntryModel[] {
  return rowContextMenu(item, facts).filter((e) => e.action !== "edit" && e.action !== "delete");
}

/** A right click on the "Export Settings" panel. */
export function exportContextMenu(facts: MenuFacts): MenuEntryModel[] {
  const { s } = facts;
  const busy = menusBusy(facts);
  const inScope = s.inScope.map((id) => s.items.find((item) => item.id === id)).filter((item) => item !== undefined);
  // A joined output, or images combined into one, is exported as that one file.
  const exportLabel = s.batchView && s.joined?.record != null ? "Export combined file" : "Export selection";
  const nothingToSave = !inScope.some((item) => item.result !== undefined) || !s.save.canSave;
  return [
    entry(exportLabel, "exportSelection", busy || inScope.length === 0 || !s.canExport),
    entry("Save completed exports…", "saveCompleted", s.exporting || nothingToSave),
  ];
}

/** A right click anywhere else in the main area. */
export function workspaceContextMenu(facts: MenuFacts): MenuEntryModel[] {
  const busy = menusBusy(facts);
  return [
    entry("Add files…", "addFiles", busy),
    entry("Manage selection…", "manageSelection", busy || facts.s.items.length === 0),
  ];
}

/** The entries of one open menu; none when its item has gone. */
export function menuEntries(kind: MenuKind, item: Item | undefined, facts: MenuFacts): MenuEntryModel[] {
  switch (kind) {
    case "row":
      return item === undefined ? [] : rowMenu(item, facts);
    case "rowContext":
      return item === undefined ? [] : rowContextMenu(item, facts);
    case "file":
      return item === undefined ? [] : fileContextMenu(item, facts);
    case "export":
      return exportContextMenu(facts);
    case "workspace":
      return workspaceContextMenu(facts);
  }
}

/** Where a right click landed, as the workspace screen marks its regions. */
export interface ClickPlace {
  /** The id of the queue row under the click, if any. */
  rowId: string | null;
  /** Inside the media panel (queue or File Editor). */
  inMediaPanel: boolean;
  /** Inside the "Export Settings" panel. */
  inExportPanel: boolean;
}

/** Which menu a right click opens, and for which item. */
export function contextMenuFor(place: ClickPlace, currentItem: string | null): { kind: MenuKind; itemId: string | null } {
  if (place.rowId !== null) return { kind: "rowContext", itemId: place.rowId };
  if (place.inMediaPanel && currentItem !== null) return { kind: "file", itemId: currentItem };
  if (place.inExportPanel) return { kind: "export", itemId: null };
  return { kind: "workspace", itemId: null };
}
