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

/** Sizes in binary units, as every size display of the program. */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** The detail of one line of the collapsed queue: format, duration, and whether it is left out. */
export function collapsedDetail(item: Item): string {
  let text = item.inputFormat !== "" ? item.inputFormat : item.kind;
  if (item.duration > 0) text += ` · ${formatDuration(item.duration)}`;
  if (!item.enabled) text += " · Disabled";
  return text;
}

/** The facts under a row's name: format, picture size, duration and file size. */
export function itemFacts(item: Item): string {
  const parts = [item.inputFormat !== "" ? item.inputFormat : item.kind];
  if (item.width > 0 && item.height > 0) parts.push(`${item.width} × ${item.height}`);
  if (item.duration > 0) parts.push(formatDuration(item.duration));
  parts.push(formatBytes(item.fileSize));
  return parts.join(" · ");
}

/** A queue row's status line, or null when the row has nothing to report. */
export function statusLine(item: Item): null | { text: string; error: boolean } {
  const error = item.error !== undefined && item.error !== "";
  if (!error && item.status === "Ready" && item.enabled) return null;
  let text: string;
  if (!item.enabled) text = "Not selected";
  else if (error) text = item.error!;
  else if (item.status === "Exporting") text = `Exporting ${Math.floor(item.progress * 100)}%`;
  else text = item.status;
  return { text, error };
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
