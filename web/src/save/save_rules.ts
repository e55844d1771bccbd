// What the save panel shows, read off a snapshot. Pure, so it is tested without a browser.

import type { Item, PendingDownload, Snapshot } from "../state/snapshot";

/** The export button: the core's label and its enabled rule, with the uploads of a browser counted as an addition. */
export function exportButton(s: Snapshot, uploading: boolean): { label: string; enabled: boolean } {
  return { label: s.exportLabel, enabled: s.canExport && !uploading };
}

/** The save button shows once a current item has an output; it is usable when the core allows a save. */
export function saveButton(s: Snapshot, inScope: readonly Item[]): null | { label: string; enabled: boolean } {
  if (!inScope.some((item) => item.result !== undefined)) return null;
  return { label: s.save.saveButtonLabel, enabled: s.save.canSave && !s.exporting };
}

/** The download choice of the destination dialog, named like the destination line. */
export function downloadChoiceText(s: Snapshot): string {
  return s.exportList.length === 1 ? "Download file" : "Download a ZIP";
}

/** Downloads the core offers that this page has not started yet. */
export function downloadsToStart(offered: readonly PendingDownload[], started: ReadonlySet<number>): PendingDownload[] {
  return offered.filter((download) => !started.has(download.id));
}

/** The planned name without its extension: what the rename field starts with. */
export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export interface SavePlacement {
  /** The panel sticks to the window's bottom edge while its place is scrolled out of view below. */
  floats: boolean;
  /** The dock toggle, when it shows. */
  toggle: null | { label: "Float save panel" | "Dock save panel"; title: string };
}

/**
 * Where the save panel sits: below the editors when docked; otherwise it
 * floats while the export button is usable or a run is going on, so the
 * button stays in reach however far the editors run.
 */
export function savePlacement(s: Snapshot, uploading: boolean): SavePlacement {
  if (s.saveDocked) return { floats: false, toggle: { label: "Float save panel", title: "Float while scrolling" } };
  const floats = exportButton(s, uploading).enabled || s.exporting;
  return { floats, toggle: floats ? { label: "Dock save panel", title: "Keep below the editor panels" } : null };
}
