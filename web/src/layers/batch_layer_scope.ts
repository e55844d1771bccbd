// What the shared layers editor offers for the batch: the timeline's length,
// which kinds of layer fit, whether times can be edited, and its scope text.

import type { Item } from "../state/snapshot";
import { isAudioFormat, isVideoFormat } from "../settings/visibility";

/** A joined or combined output of the batch, when there is one. */
export interface JoinedTimeline {
  /** Length of the joined range, seconds. */
  length: number;
  format: string;
  /** Start of the joined range; shared layer times count from here. */
  rangeStart: number;
  rangeEnd: number;
  onSeek: (seconds: number) => void;
}

/** The facts the editor is shown with, from the enabled items and any joined output. */
export function batchLayerScope(enabled: Item[], defaultSeconds: number, joined?: JoinedTimeline) {
  const formatOf = (item: Item) => String(item.settings.format ?? "");
  const lengthOf = (item: Item) =>
    item.kind === "image" ? Number(item.sequenceSeconds ?? defaultSeconds) : Number(item.settings.end ?? item.duration) - Number(item.settings.start ?? 0);
  const sequence = enabled.reduce((total, item) => total + lengthOf(item), 0);
  const visual = joined !== undefined
    ? joined.format === "gif" || isVideoFormat(joined.format)
    : enabled.some((item) => item.kind !== "audio" && !isAudioFormat(formatOf(item)));
  const audio = joined !== undefined
    ? joined.format !== "gif"
    : enabled.some((item) => item.kind !== "image" && (isAudioFormat(formatOf(item)) || isVideoFormat(formatOf(item))));
  const mediaKind: "video" | "image" | "audio" = !visual
    ? "audio"
    : joined !== undefined || enabled.some((item) => item.kind === "video") ? "video" : "image";
  return {
    duration: Math.max(0.01, joined?.length ?? sequence),
    visual,
    audio,
    mediaKind,
    trim: joined !== undefined || enabled.length === 1,
    scope: joined !== undefined ? "Applied to the joined output" : "Applied to each selected export",
  };
}
