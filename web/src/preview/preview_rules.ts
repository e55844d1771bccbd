// What the media preview writes around its stage, read off the item and its
// preview. Pure, so the wording is checked without a browser.

import { isAudioFormat, isImageFormat } from "../settings/visibility";
import type { Item, PreviewState } from "../state/snapshot";
import { trimRange } from "../editor/trim/trim_rules";

export type PreviewView = "original" | "side" | "slider" | "output";

export const ZOOM_STEPS = [1, 1.25, 1.5, 2, 3, 4] as const;

type PreviewItem = Pick<Item, "kind" | "width" | "height" | "duration" | "settings" | "geometry">;

export const formatOf = (item: Pick<Item, "settings">): string => String(item.settings.format ?? "");

export const hasPicture = (item: Pick<Item, "width" | "height">): boolean => item.width > 0 && item.height > 0;

/** The next zoom step up or down from any zoom; stays within 1–4. */
export function zoomStep(zoom: number, direction: 1 | -1): number {
  if (direction > 0) return ZOOM_STEPS.find((step) => step > zoom + 1e-9) ?? 4;
  return [...ZOOM_STEPS].reverse().find((step) => step < zoom - 1e-9) ?? 1;
}

export const zoomLabel = (zoom: number): string => (zoom <= 1 ? "Fit" : `${Math.round(zoom * 100)}%`);

/** Seconds with at most two decimals: 5, 2.5, 1.25. */
const seconds = (value: number): string => String(Number(value.toFixed(2)));

/** "1 second", "2.5 seconds". */
export function lengthText(value: number): string {
  const shown = seconds(value);
  return `${shown} ${shown === "1" ? "second" : "seconds"}`;
}

/** The slider's range: from the trim start to the larger of it and 0.02 s before the trim end. */
export function positionRange(item: Pick<Item, "duration" | "settings">): { min: number; max: number } {
  const { start, end } = trimRange(item);
  return { min: start, max: Math.max(start, end - 0.02) };
}

export function timeText(position: number, end: number): string {
  return `${position.toFixed(2)} / ${end.toFixed(2)} s`;
}

export interface SectionTip {
  label: string;
  tooltip: string;
  exportLength: string;
}

/**
 * The tip about the section the preview plays, or null when the preview does
 * not cover a section or the output is a picture.
 */
export function sectionTip(item: PreviewItem, preview: PreviewState | null): SectionTip | null {
  if (preview === null || preview.start === undefined || preview.end === undefined) return null;
  if (isImageFormat(formatOf(item))) return null;
  const trim = trimRange(item);
  const whole = Math.abs(preview.start - trim.start) < 0.005 && Math.abs(preview.end - trim.end) < 0.005;
  return {
    label: `Preview section ${seconds(preview.start)}–${seconds(preview.end)} s `,
    tooltip: whole
      ? "This preview shows the full selection."
      : `This preview plays ${lengthText(preview.end - preview.start)} at a time.`,
    exportLength: ` Your export will be ${lengthText(trim.end - trim.start)} long.`,
  };
}

/** What follows the playback note in the two-picture views. */
export function viewSuffix(item: PreviewItem, view: PreviewView): string {
  if (view !== "side" && view !== "slider") return "";
  return isImageFormat(formatOf(item)) ? " · source playback; output is a single frame" : " · synchronized";
}

/** The status text under the stage. */
export const EDITED_STATUS = "Edited image · keep as a new version to export it.";

/**
 * The assistant's edited picture shown over the item's own preview: nothing
 * is encoded for it, the original side stays the item's still.
 */
export function editedPreview(item: { id: string; preview?: string }, preview: PreviewState | null, edited: string): PreviewState {
  return { item: item.id, loading: false, current: true, original: preview?.original ?? item.preview, output: edited };
}

export function previewStatus(item: PreviewItem, preview: PreviewState | null, edited = false): string {
  if (edited) return EDITED_STATUS;
  const format = formatOf(item);
  if (preview?.loading === true) {
    return isAudioFormat(format) ? "Encoding audio preview…" : "Generating encoded output frame…";
  }
  if (preview === null) return "";
  if (preview.current === false && (preview.original !== undefined || preview.output !== undefined)) {
    return "Previous preview · new preview unavailable.";
  }
  if (preview.output !== undefined) {
    const size = item.geometry !== undefined ? `${item.geometry.width} × ${item.geometry.height}` : "Check dimensions";
    return `Encoded ${format.toUpperCase()} frame · ${size} px`;
  }
  return preview.note ?? "";
}
