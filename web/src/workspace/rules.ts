// What the workspace screen shows, read off a snapshot. Pure functions, so the
// rules can be checked without a browser.

import type { Item, Snapshot } from "../state/snapshot";

export type HeaderModel =
  | null
  | {
      heading: "File Editor" | "Batch Editor";
      /** The "Batch" button before the heading, when an item is current. */
      back: null | { label: "Back to batch" | "View files"; disabled: boolean };
    };

/** The header shows only with a current item or in the batch view. */
export function headerModel(s: Snapshot): HeaderModel {
  if (s.currentItem !== null) {
    const label = s.editing !== null || s.batchSession ? "Back to batch" : "View files";
    return { heading: "File Editor", back: { label, disabled: s.busy } };
  }
  if (s.batchView) return { heading: "Batch Editor", back: null };
  return null;
}

const KIND_WORDS = { video: "Video ", audio: "Audio ", image: "Image " } as const;

/** "3 Video Files", "1 File", "2 Files": the queue panel's heading. */
export function queueCountText(items: readonly Item[]): string {
  const first = items[0];
  const sameKind = first !== undefined && items.every((item) => item.kind === first.kind);
  const kindWord = sameKind ? KIND_WORDS[first.kind] : "";
  return `${items.length} ${kindWord}${items.length === 1 ? "File" : "Files"}`;
}

/** Minutes, a colon, and seconds with one decimal padded to four characters: 65.3 → "1:05.3". */
export function formatDuration(seconds: number): string {
  const tenths = Math.round(Math.max(0, seconds) * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths - minutes * 600) / 10;
  return `${minutes}:${rest.toFixed(1).padStart(4, "0")}`;
}

/** The detail of one line of the collapsed queue: format, duration, and whether it is left out. */
export function collapsedDetail(item: Item): string {
  let text = item.inputFormat !== "" ? item.inputFormat : item.kind;
  if (item.duration > 0) text += ` · ${formatDuration(item.duration)}`;
  if (!item.enabled) text += " · Disabled";
  return text;
}

/**
 * The failure text an item shows, or null. A cancelled item shows "Cancelled"
 * whatever its text says: the core keeps the cancellation's own wording there.
 */
export function shownError(item: Pick<Item, "status" | "error">): string | null {
  if (item.status === "Cancelled") return null;
  return item.error !== undefined && item.error !== "" ? item.error : null;
}

/** The error text, or else the status with the progress in whole percent while exporting. */
function runLine(item: Item, error: string | null): { text: string; error: boolean } {
  if (error !== null) return { text: error, error: true };
  if (item.status === "Exporting") return { text: `Exporting ${Math.floor(item.progress * 100)}%`, error: false };
  return { text: item.status, error: false };
}

/** A queue row's status line, or null when the row has nothing to report. */
export function statusLine(item: Item): null | { text: string; error: boolean } {
  const error = shownError(item);
  if (error === null && item.status === "Ready" && item.enabled) return null;
  if (!item.enabled) return { text: "Not selected", error: error !== null };
  return runLine(item, error);
}

/** The File Editor's status line under the details, or null while the item is ready and without error. */
export function editorStatusLine(item: Item): null | { text: string; error: boolean } {
  const error = shownError(item);
  if (error === null && item.status === "Ready") return null;
  return runLine(item, error);
}

/** The item whose row takes the focus when `id` leaves the queue: the next one, else the previous one; null when none is left. */
export function focusAfterDeletion(items: readonly Pick<Item, "id">[], id: string): string | null {
  const index = items.findIndex((item) => item.id === id);
  if (index === -1) return null;
  return (items[index + 1] ?? items[index - 1])?.id ?? null;
}

/** The processing log sits under the message line once there is anything to log about. */
export function showsLog(s: Snapshot): boolean {
  return s.items.length > 0 || s.activity.length > 0;
}

/** The summary of the processing log disclosure. */
export function logSummary(entryCount: number): string {
  return entryCount > 0 ? `Processing log (${entryCount})` : "Processing log";
}

export function itemById(s: Snapshot, id: string | null): Item | undefined {
  return id === null ? undefined : s.items.find((item) => item.id === id);
}
