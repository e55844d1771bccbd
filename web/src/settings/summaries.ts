// Texts the settings panel reads off the items in scope: source summaries,
// the export time of a frame, the frame count of a sequence, the output size
// shown by the resize fields. These follow the engine's rules for display only;
// the conversion checks the settings itself and reports its own errors.

import type { Item, OutputSettings } from "../state/snapshot";
import { isVideoFormat } from "./visibility";

type NumericFact = "videoBitrate" | "audioBitrate" | "audioRate" | "frameRate" | "audioChannels";

/** Two decimals at most, trailing zeros dropped: 128 → "128", 29.97 → "29.97". */
export function twoDecimals(value: number): string {
  return String(Math.round(value * 100) / 100);
}

/** "Original · 128 kb/s", "Original · varies by file" or "Original · unavailable". */
export function sourceValueLabel(items: readonly Item[], fact: NumericFact, unit: string, divisor = 1): string {
  const values = items.map((item) => item[fact]);
  if (values.length === 0 || values.some((v) => v === undefined || !Number.isFinite(v))) return "Original · unavailable";
  const first = values[0]!;
  if (values.some((v) => v !== first)) return "Original · varies by file";
  return `Original · ${twoDecimals(first / divisor)}${unit}`;
}

export function channelSummary(items: readonly Item[]): string {
  const label = sourceValueLabel(items, "audioChannels", "");
  if (label === "Original · 1") return "Original · Mono (1 channel)";
  if (label === "Original · 2") return "Original · Stereo (2 channels)";
  if (label.startsWith("Original · ") && /\d$/.test(label)) return `${label} channels`;
  return label;
}

/** "1920 × 1080" when every item has that size, else "varies by file". */
export function commonSourceSize(items: readonly Item[]): string {
  const first = items[0];
  if (first === undefined || items.some((item) => item.width !== first.width || item.height !== first.height)) {
    return "varies by file";
  }
  return `${first.width} × ${first.height}`;
}

const num = (settings: OutputSettings, field: string): number | undefined => {
  const value = settings[field];
  return typeof value === "number" ? value : undefined;
};
const str = (settings: OutputSettings, field: string): string | undefined => {
  const value = settings[field];
  return typeof value === "string" ? value : undefined;
};

/** The source time a single-frame export takes, or null when it cannot be computed. */
export function frameTimeOf(item: Item, settings: OutputSettings = item.settings): number | null {
  const position = str(settings, "framePosition") ?? "preview";
  const start = num(settings, "start") ?? 0;
  let t: number;
  if (position === "time") t = num(settings, "frameTime") ?? item.cursor ?? start;
  else if (position === "number") {
    const n = num(settings, "frameNumber");
    if (item.frameRate === undefined || item.frameRate === 0 || n === undefined || !Number.isInteger(n) || n < 0) return null;
    t = n / item.frameRate;
  } else t = item.cursor ?? start;
  return Number.isFinite(t) && t >= 0 && t < item.duration ? t : null;
}

/** The export time line: "1.50 s", "varies by file" or "Choose a valid position". */
export function exportTimeText(items: readonly Item[]): string {
  const times = items.map((item) => frameTimeOf(item));
  if (times.length === 0 || times.some((t) => t === null)) return "Choose a valid position";
  const first = times[0]!.toFixed(2);
  return times.every((t) => t!.toFixed(2) === first) ? `${first} s` : "varies by file";
}

/** Frames of an image sequence over the trim, or null when it cannot be planned. */
export function sequenceFrameCount(item: Item): number | null {
  const s = item.settings;
  const rate = num(s, "sequenceFps") ?? 1;
  const start = num(s, "start") ?? 0;
  const end = num(s, "end") ?? item.duration;
  if (!Number.isFinite(rate) || rate < 0.1 || rate > 30) return null;
  if (!Number.isFinite(start) || !Number.isFinite(end) || start < 0 || end <= start || end > item.duration + 0.05) return null;
  const n = Math.ceil((end - start) * rate - 0.00000001);
  return n > 60 ? null : n;
}

/** The GIF frame rate for the limits line; null while the typed value is not a whole number 1–30. */
export function gifFrameRate(settings: OutputSettings): number | null {
  const fps = num(settings, "gifFps") ?? 10;
  return Number.isInteger(fps) && fps >= 1 && fps <= 30 ? fps : null;
}

function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

/**
 * The output size the resize fields start from: the engine's geometry rules
 * without their limit checks. Falls back to the entered width and height
 * (height 0 when absent) when the record gives no usable size.
 */
export function outputSize(item: Item, settings: OutputSettings = item.settings): { width: number; height: number } {
  const format = String(settings.format ?? "");
  const width = num(settings, "width") ?? 0;
  const height = num(settings, "height");
  const fallback = { width, height: height ?? 0 };
  if (format === "ico") {
    const sizes = Array.isArray(settings.iconSizes) ? (settings.iconSizes as number[]) : DEFAULT_ICON_SIZES;
    const side = Math.max(...sizes);
    return Number.isFinite(side) ? { width: side, height: side } : fallback;
  }
  const round = (x: number) => (isVideoFormat(format) ? Math.max(2, 2 * roundHalfUp(x / 2)) : Math.max(1, roundHalfUp(x)));
  const mode = str(settings, "resizeMode") ?? "width";
  let w = width;
  let h = height ?? round((w * item.height) / Math.max(1, item.width));
  if (mode === "original") return { width: item.width, height: item.height };
  const prevent = settings.preventUpscale === true;
  if (prevent && mode === "width") w = Math.min(w, item.width);
  if (prevent && mode === "height") h = Math.min(h, item.height);
  if (mode === "width") h = round((w * item.height) / Math.max(1, item.width));
  else if (mode === "height") w = round((h * item.width) / Math.max(1, item.height));
  else if (mode !== "both") return fallback;
  return Number.isFinite(w) && Number.isFinite(h) ? { width: w, height: h } : fallback;
}

export const DEFAULT_ICON_SIZES = [16, 32, 48, 256];

export interface ColorEdit {
  mode: string;
  source: string;
  replacement: string;
  tolerance: number;
  feather: number;
}

/** The colour edit record, with the defaults of an absent one. */
export function colorEditOf(settings: OutputSettings): ColorEdit {
  const record = (typeof settings.colorEdit === "object" && settings.colorEdit !== null ? settings.colorEdit : {}) as Partial<ColorEdit>;
  return {
    mode: record.mode ?? "none",
    source: record.source ?? "#ffffff",
    replacement: record.replacement ?? "#000000",
    tolerance: record.tolerance ?? 8,
    feather: record.feather ?? 0,
  };
}

/** Ticking adds a size, unticking removes it; the result stays sorted. */
export function toggledIconSizes(current: readonly number[], size: number, on: boolean): number[] {
  const next = on ? [...new Set([...current, size])] : current.filter((s) => s !== size);
  return next.sort((a, b) => a - b);
}
