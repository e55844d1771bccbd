// The rows of an item that feeds a joined output: the joined format, the
// item's share of the joined size by duration, the joined canvas, the
// seconds it fills, and what becomes of its sound. Pure, read off the
// item and the joined state.

import { isAudioFormat, isImageFormat } from "../settings/visibility";
import type { JoinedState } from "../state/snapshot";
import type { CellPart, ComparisonRow, ComparisonRowsText, RowItem } from "./comparison_rules";
import { audioLayerOn, comparisonSources, normalised } from "./comparison_rules";
import { formatSize } from "./size_text";

/** What a row needs of the joined output. */
export interface JoinedShare {
  format: string;
  /** The joined canvas; absent for a sound-only output or while the canvas is refused. */
  canvas?: { width: number; height: number };
  visual: boolean;
  /** Seconds of the item inside the joined range; null when it is not in the sequence. */
  seconds: number | null;
  /** The item's share of the joined size; null while no size is known. */
  bytes: number | null;
}

const SHARE_TIP = "Estimated share of the joined file by duration. Individual clips are not exported separately.";

/** The share of one item, from the clip sequence and the joined range and size. */
export function joinedShareOf(itemId: string, joined: JoinedState): JoinedShare {
  const format = joined.outputFormat;
  const visual = joined.record !== null ? joined.record.kind === "video" : !isAudioFormat(format);
  const segment = joined.sequence.find((entry) => entry.id === itemId);
  let seconds: number | null = null;
  if (segment !== undefined) {
    seconds = Math.max(0, Math.min(segment.end, joined.range.end) - Math.max(segment.start, joined.range.start));
  }
  const length = joined.range.end - joined.range.start;
  const total = joined.size?.bytes ?? null;
  const bytes = seconds !== null && total !== null && length > 0 ? (total * seconds) / length : null;
  const canvas = visual && joined.canvas !== undefined ? { width: joined.canvas.width, height: joined.canvas.height } : undefined;
  return { format, canvas, visual, seconds, bytes };
}

/** The sound an item brings into the joined output, and "Black screen" for sound shown as video. */
function joinedSoundParts(item: RowItem, share: JoinedShare): string[] {
  const parts: string[] = [];
  const hasPicture = item.width > 0 && item.height > 0;
  const sound = (item.audio && item.settings.mute !== true) || audioLayerOn(item);
  if (sound && share.format !== "gif") parts.push("Stereo audio");
  else if (item.audio) parts.push("No audio");
  if (!hasPicture && share.visual) parts.push("Black screen");
  return parts;
}

export function joinedRowsText(item: RowItem, share: JoinedShare): ComparisonRowsText {
  const { input, sourceSize, sourcePicture, sourceAudio } = comparisonSources(item);
  const format = share.format.toUpperCase();
  const formatChanged = normalised(share.format) !== normalised(input);
  const sizeText = share.bytes === null ? "Part of joined file" : `≈ ${formatSize(share.bytes)}`;
  const typeAndSize: ComparisonRow = {
    source: `${input} · ${sourceSize}`,
    output: [
      { text: format, changed: formatChanged ? `Changed from ${input}` : undefined },
      { text: " · " },
      { text: sizeText, changed: share.bytes !== null && sizeText.slice(2) !== sourceSize ? SHARE_TIP : undefined },
    ],
  };

  const hasPicture = item.width > 0 && item.height > 0;
  const picture = share.canvas !== undefined ? `${share.canvas.width} × ${share.canvas.height}` : "Audio only";
  const still = item.kind === "image";
  const durationButton = still && share.visual && !isImageFormat(share.format);
  const pictureParts: CellPart[] = [
    { text: picture, changed: hasPicture && picture !== sourcePicture ? `Original: ${sourcePicture}` : undefined },
  ];
  if (!durationButton && share.seconds !== null) {
    const changed = still
      ? "Original is a still image"
      : Math.abs(share.seconds - item.duration) >= 0.005
        ? `Original duration: ${item.duration.toFixed(2)} s`
        : undefined;
    pictureParts.push({ text: " · " }, { text: `${share.seconds.toFixed(2)} s`, changed });
  }

  const sound = joinedSoundParts(item, share);
  let audio: ComparisonRow | null = null;
  if (sourceAudio !== "" || sound.length > 0) {
    const output: CellPart[] = [];
    sound.forEach((text, index) => {
      if (index > 0) output.push({ text: " · " });
      const differs = text === "Black screen" || text !== sourceAudio;
      output.push({ text, changed: differs ? `Original: ${sourceAudio !== "" ? sourceAudio : "No audio"}` : undefined });
    });
    audio = { source: sourceAudio, output };
  }

  return {
    typeAndSize,
    pictureAndTime: {
      source: item.duration > 0 ? `${sourcePicture} · ${item.duration.toFixed(2)} s` : sourcePicture,
      output: pictureParts,
    },
    durationButton,
    audio,
  };
}
