// The trim editor's arithmetic: timeline geometry, the handles' limits and
// steps, zoom with its anchored scroll position, and the texts it shows.
// Everything here is pure so the editor's behaviour can be checked without a
// page.

import type { Item } from "../../state/snapshot";

export type TrimHandle = "start" | "end";

/** The least distance kept between the two handles, in seconds. */
export const HANDLE_GAP = 0.01;
/** Pixels the timeline keeps free on each side of the viewport (12 + 12). */
export const TIMELINE_INSET = 12;
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 16;
/** Viewport width assumed until the real one is measured. */
export const DEFAULT_VIEWPORT = 400;

/** Rounds to hundredths of a second, as the handles and fields store them. */
export function roundHundredths(value: number): number {
  return Math.round(value * 100) / 100;
}

// Sums like 1.1 − 0.01 leave binary noise (1.0900000000000001); this removes
// it without moving a value that is genuinely off the 0.01 grid.
function tidy(value: number): number {
  return Math.round(value * 1e9) / 1e9;
}

/** The length the timeline spans: the item's duration, never below 0.01 s. */
export function timelineDuration(duration: number): number {
  return Number.isFinite(duration) ? Math.max(0.01, duration) : 0.01;
}

export interface TrimRange {
  /** Timeline length D. */
  duration: number;
  start: number;
  end: number;
}

/** The item's trim as the editor shows it: `end` missing means the whole clip. */
export function trimRange(item: Pick<Item, "duration" | "settings">): TrimRange {
  const duration = timelineDuration(item.duration);
  const rawStart = item.settings.start;
  const rawEnd = item.settings.end;
  const start = typeof rawStart === "number" && Number.isFinite(rawStart) ? Math.min(Math.max(rawStart, 0), duration) : 0;
  const end = typeof rawEnd === "number" && Number.isFinite(rawEnd) ? Math.min(Math.max(rawEnd, start), duration) : duration;
  return { duration, start, end };
}

/** Pixel width of the whole timeline at a zoom factor. */
export function timelineWidth(viewport: number, zoom: number): number {
  return Math.max(1, viewport - 2 * TIMELINE_INSET) * zoom;
}

export interface TimeWindow {
  from: number;
  to: number;
}

/** The stretch of the clip the viewport shows, from its left edge. */
export function visibleWindow(left: number, zoom: number, duration: number): TimeWindow {
  return { from: left, to: Math.min(duration, left + duration / zoom) };
}

/** The left edge (seconds) matching a scroll position of the viewport. */
export function leftEdgeFor(scroll: number, viewport: number, zoom: number, duration: number): number {
  const width = timelineWidth(viewport, zoom);
  const latest = duration - duration / zoom;
  return Math.min(Math.max((scroll / width) * duration, 0), Math.max(0, latest));
}

/** "12.50 s" */
export function secondsLabel(value: number): string {
  return `${value.toFixed(2)} s`;
}

/** The ruler's nine labels, evenly spread from 0 to the end of the clip. */
export function rulerLabels(duration: number): string[] {
  return Array.from({ length: 9 }, (_, i) => secondsLabel((duration * i) / 8));
}

/**
 * Where a handle may go when asked to move to `value`: hundredths of a
 * second, kept inside the clip and at least one gap away from the other
 * handle. A value that is not a number leaves the handle where it is.
 */
export function clampTrimValue(handle: TrimHandle, value: number, start: number, end: number, duration: number): number {
  if (!Number.isFinite(value)) return handle === "start" ? start : end;
  const wanted = roundHundredths(value);
  const gap = Math.min(HANDLE_GAP, duration);
  if (handle === "start") return tidy(Math.max(0, Math.min(end - gap, wanted)));
  return tidy(Math.min(duration, Math.max(start + gap, wanted)));
}

/** The accessible range of a handle slider. */
export function handleRange(handle: TrimHandle, start: number, end: number, duration: number): { min: number; max: number } {
  return handle === "start"
    ? { min: 0, max: Math.max(0, tidy(end - HANDLE_GAP)) }
    : { min: Math.min(duration, tidy(start + HANDLE_GAP)), max: duration };
}

/** "3.25 seconds", a handle's spoken value. */
export function handleValueText(value: number): string {
  return `${value.toFixed(2)} seconds`;
}

export interface KeyPress {
  key: string;
  shiftKey: boolean;
}

/**
 * The value a key asks of a handle before clamping, or null when the key does
 * nothing to it. `windowLength` is the visible window's length in seconds.
 */
export function keyTarget(
  handle: TrimHandle,
  press: KeyPress,
  range: TrimRange,
  windowLength: number,
): number | null {
  const value = handle === "start" ? range.start : range.end;
  const step = press.shiftKey ? 0.1 : 0.01;
  switch (press.key) {
    case "ArrowLeft":
    case "ArrowDown":
      return value - step;
    case "ArrowRight":
    case "ArrowUp":
      return value + step;
    case "PageDown":
      return value - windowLength / 10;
    case "PageUp":
      return value + windowLength / 10;
    case "Home":
      return handle === "start" ? 0 : range.start + HANDLE_GAP;
    case "End":
      return handle === "start" ? range.end - HANDLE_GAP : range.duration;
    default:
      return null;
  }
}

/** A handle's new value after a key, or null when the key does nothing to it. */
export function valueAfterKey(handle: TrimHandle, press: KeyPress, range: TrimRange, windowLength: number): number | null {
  const target = keyTarget(handle, press, range, windowLength);
  if (target === null) return null;
  return clampTrimValue(handle, target, range.start, range.end, range.duration);
}

export interface ZoomView {
  zoom: number;
  /** Scroll position of the viewport, in pixels. */
  scroll: number;
}

export interface ZoomAnchor {
  /** The time that should stay under `x`. */
  time: number;
  /** Pixels from the viewport's left edge. */
  x: number;
}

/**
 * The view after changing the zoom to `zoom` while keeping `anchor.time` under
 * `anchor.x`, with the scroll position kept within the timeline. Null when the
 * zoom would leave 1–16 or does not change.
 */
export function zoomTo(current: number, zoom: number, anchor: ZoomAnchor, viewport: number, duration: number): ZoomView | null {
  if (zoom < MIN_ZOOM || zoom > MAX_ZOOM || zoom === current) return null;
  const atOne = timelineWidth(viewport, 1);
  const wanted = (anchor.time / duration) * atOne * zoom - (anchor.x - TIMELINE_INSET);
  const furthest = Math.max(0, timelineWidth(viewport, zoom) + 2 * TIMELINE_INSET - viewport);
  return { zoom, scroll: Math.min(Math.max(wanted, 0), furthest) };
}

/** "+": doubles the zoom (refused at 16×). */
export function zoomIn(current: number, anchor: ZoomAnchor, viewport: number, duration: number): ZoomView | null {
  return zoomTo(current, current * 2, anchor, viewport, duration);
}

/** "−": halves the zoom (refused at 1×). */
export function zoomOut(current: number, anchor: ZoomAnchor, viewport: number, duration: number): ZoomView | null {
  return zoomTo(current, current / 2, anchor, viewport, duration);
}

/** Holding a handle still zooms in two steps at once, as far as 16×. */
export function holdZoom(current: number, anchor: ZoomAnchor, viewport: number, duration: number): ZoomView | null {
  return zoomTo(current, Math.min(MAX_ZOOM, current * 4), anchor, viewport, duration);
}

/** "Fit entire clip": the whole clip in view, from its start. */
export function fitView(): ZoomView {
  return { zoom: MIN_ZOOM, scroll: 0 };
}

/** The zoom buttons anchor at the middle of the selection, shown in the middle of the viewport. */
export function selectionAnchor(range: TrimRange, viewport: number): ZoomAnchor {
  return { time: (range.start + range.end) / 2, x: viewport / 2 };
}

/** "2×" */
export function zoomLabel(zoom: number): string {
  return `${zoom}×`;
}

/** A number field's text for a value: two decimals at most, no trailing zeros. */
export function fieldText(value: number): string {
  return String(roundHundredths(value) + 0);
}

/** "Full 12.00 s · Selected 4.50 s" */
export function trimSummary(range: TrimRange): string {
  return `Full ${range.duration.toFixed(2)} s · Selected ${(range.end - range.start).toFixed(2)} s`;
}

/** The fraction of the timeline (0–1) at which a time sits. */
export function timeFraction(time: number, duration: number): number {
  return Math.min(Math.max(time / duration, 0), 1);
}

/** The time under a pointer, from its offset across the timeline's box. */
export function timeAtOffset(offset: number, width: number, duration: number): number {
  return width > 0 ? (offset / width) * duration : 0;
}

/** What the source-context strip holds. */
export type TrimContext =
  | { kind: "thumbnails"; url: string; from: number; to: number }
  | { kind: "waveform"; peaks: number[]; from: number; to: number; sampled: boolean };

export interface ContextState {
  loading: boolean;
  /** The core's explanation of the last failure, or null. */
  error: string | null;
  context: TrimContext | null;
}

/** The note under the timeline that says what the strip shows. */
export function contextNote(state: ContextState): string {
  if (state.loading) return "Loading source context…";
  if (state.error !== null) return "Source context unavailable. Trimming still works.";
  if (state.context === null) return "Source timeline";
  if (state.context.kind === "thumbnails") return "Actual source frames · thumbnails refresh as you zoom and scroll";
  return state.context.sampled
    ? "Sampled source waveform · zoom in for detailed PCM peaks"
    : "Source waveform · decoded audio peaks";
}

/** One bar of the waveform drawing (a 128 × 60 picture): a vertical line. */
export interface WaveLine {
  x: number;
  top: number;
  bottom: number;
}

export const WAVEFORM_WIDTH = 128;
export const WAVEFORM_HEIGHT = 60;

/** The waveform's bars: bin i at x = i + 0.5, at least 1 high either side of the middle. */
export function waveformLines(peaks: readonly number[]): WaveLine[] {
  const middle = WAVEFORM_HEIGHT / 2;
  return peaks.map((peak, i) => {
    const h = Math.max(1, (Number.isFinite(peak) ? peak : 0) * 28);
    return { x: i + 0.5, top: middle - h, bottom: middle + h };
  });
}
