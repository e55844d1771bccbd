// What the File Editor's tools offer for one item, read off the snapshot.
// Pure, so the rules are checked without a browser; the panels draw what these
// return and send every change to the core.

import { isAudioFormat, isImageFormat, isVideoFormat } from "../settings/visibility";
import { outputSize } from "../settings/summaries";
import type { Item, ToolTab } from "../state/snapshot";

const formatOf = (item: Pick<Item, "settings">): string => String(item.settings.format ?? "");

/** A still image exported to a video format on its own: it plays for its image duration. */
export function isImageClip(item: Pick<Item, "kind" | "settings">): boolean {
  return item.kind === "image" && isVideoFormat(formatOf(item));
}

/**
 * Whether the output has a canvas whose padding or transparent areas the
 * background fills: pictures saved as images, GIFs made from clips, and clips
 * made from a still image or an animated GIF.
 */
export function backgroundApplies(item: Pick<Item, "kind" | "width" | "inputFormat" | "settings">): boolean {
  const format = formatOf(item);
  if (item.width > 0 && isImageFormat(format)) return true;
  if (format === "gif" && item.kind === "video") return true;
  const animatedGif = item.kind === "video" && item.inputFormat.toUpperCase() === "GIF";
  return isVideoFormat(format) && (item.kind === "image" || animatedGif);
}

/**
 * The tool tabs for an item, as the core lists them in `editorTabs`; used only
 * when a snapshot does not carry that list.
 */
export function toolTabsFor(item: Pick<Item, "kind" | "width" | "audio" | "inputFormat" | "settings">): ToolTab[] {
  const format = formatOf(item);
  let tabs: ToolTab[];
  if (item.kind === "image") tabs = ["Resize"];
  else if (item.kind === "audio" || isAudioFormat(format)) tabs = ["Trim"];
  else tabs = item.audio && isVideoFormat(format) ? ["Trim", "Resize", "Audio"] : ["Trim", "Resize"];
  if (backgroundApplies(item)) tabs.push("Background");
  return tabs;
}

/** The tab whose panel shows: the current one when it is offered, else the first offered. */
export function shownTab(current: string, tabs: readonly ToolTab[]): ToolTab | null {
  return tabs.find((tab) => tab === current) ?? tabs[0] ?? null;
}

// ---------------------------------------------------------------------------
// Resize

export type ResizeMode = "original" | "width" | "height" | "both";

export interface Bounds {
  min: number;
  step: number;
  max: number;
}

/** Limits of the width and height fields for the item's output format. */
export function resizeBounds(item: Pick<Item, "kind" | "settings">): { width: Bounds; height: Bounds } {
  const format = formatOf(item);
  const unit = isImageFormat(format) ? 1 : 2;
  const largeStill = item.kind === "image" && (format === "png" || format === "jpg");
  const limit = (gif: number) => (format === "gif" ? gif : largeStill ? 16384 : 7680);
  return {
    width: { min: unit, step: unit, max: limit(640) },
    height: { min: unit, step: unit, max: limit(960) },
  };
}

/** The resize mode shown: the stored one, "width" when absent. */
export function resizeModeOf(item: Pick<Item, "settings">): ResizeMode {
  const mode = item.settings.resizeMode;
  return mode === "original" || mode === "height" || mode === "both" ? mode : "width";
}

/** The size a newly chosen resize mode starts from: the current output size, else the stored numbers. */
export function resizeStart(item: Item): { width: number; height: number } {
  if (item.geometry !== undefined) return { width: item.geometry.width, height: item.geometry.height };
  const width = item.settings.width;
  const height = item.settings.height;
  return { width: typeof width === "number" ? width : 0, height: typeof height === "number" ? height : 0 };
}

/** The numbers the width and height fields show. */
export function resizeFieldValues(item: Item): { width: number; height: number } {
  const current = item.geometry ?? outputSize(item);
  const width = item.settings.width;
  const height = item.settings.height;
  return {
    width: typeof width === "number" ? width : current.width,
    height: typeof height === "number" ? height : current.height,
  };
}

/** The muted line under the resize controls. */
export function resizeNote(mode: ResizeMode, fit: string): string {
  if (mode === "original") return "Original dimensions are kept. Choose width, height, or both to resize.";
  if (mode !== "both") return "The other dimension follows the original proportions.";
  if (fit === "cover") return "Centered crop fills your exact dimensions.";
  if (fit === "fill") return "Stretch changes the original proportions.";
  return "Fit preserves proportions and adds padding where needed.";
}

// ---------------------------------------------------------------------------
// Audio

/** "Remove audio from video": whether it can be changed, and the line that explains it. */
export function audioTool(item: Pick<Item, "audio" | "settings">, exporting: boolean): { disabled: boolean; note: string } {
  const format = formatOf(item);
  const silentOutput = format === "gif" || isImageFormat(format);
  const disabled = exporting || !item.audio || silentOutput || ["wav", "m4a", "ogg"].includes(format);
  let note: string;
  if (silentOutput) note = "This output format has no audio.";
  else if (item.audio) note = "Original audio is preserved unless you choose to remove it.";
  else note = "This file has no audio track.";
  return { disabled, note };
}

// ---------------------------------------------------------------------------
// Background

export interface Background {
  color: string;
  transparent: boolean;
}

/** GIF and every image format but JPEG can keep transparent areas. */
export function transparencyAllowed(format: string): boolean {
  return format === "gif" || (isImageFormat(format) && format !== "jpg");
}

/** The background the fields show: the stored one, else white (and transparent where allowed) for a still image, black otherwise. */
export function backgroundOf(item: Pick<Item, "kind" | "settings">): Background {
  const stored = item.settings.outputBackground;
  if (typeof stored === "object" && stored !== null) {
    const record = stored as Partial<Background>;
    return {
      color: typeof record.color === "string" ? record.color : item.kind === "image" ? "#ffffff" : "#000000",
      transparent: record.transparent === true,
    };
  }
  const still = item.kind === "image";
  return { color: still ? "#ffffff" : "#000000", transparent: still && transparencyAllowed(formatOf(item)) };
}

// ---------------------------------------------------------------------------
// Image durations

export const DURATION_LIMITS = { min: 0.1, max: 10, step: 0.01 } as const;

/** The seconds an image clip plays: its own duration, else the workspace default. */
export function imageDuration(item: Pick<Item, "sequenceSeconds">, defaultSeconds: number): number {
  return item.sequenceSeconds ?? defaultSeconds;
}

/** "1.50 s": the duration button's text. */
export function durationText(seconds: number): string {
  return `${seconds.toFixed(2)} s`;
}

/** The duration button's accessible name. */
export function durationButtonName(name: string, seconds: number): string {
  return `Change image duration for ${name}: ${seconds.toFixed(2)} ${seconds === 1 ? "second" : "seconds"}`;
}

/** A duration as typed, when it may be saved: a finite number from 0.1 to 10 seconds; else null. */
export function durationToSave(typed: string): number | null {
  if (typed.trim() === "") return null;
  const seconds = Number(typed);
  return Number.isFinite(seconds) && seconds >= DURATION_LIMITS.min && seconds <= DURATION_LIMITS.max ? seconds : null;
}

/** The help text of the image default duration field. */
export function defaultDurationHelp(joinedOrCombined: boolean): string {
  return joinedOrCombined
    ? "How long each still image lasts in the joined sequence. Click a duration in the queue to override it for one image."
    : "How long each still image plays in its own video. Click its duration to override the default.";
}
