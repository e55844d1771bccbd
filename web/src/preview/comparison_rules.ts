// The texts of the original-to-output rows: type and size, picture and time,
// and sound. Pure, read off the item, so the wording is checked without a browser.

import { isAudioFormat, isImageFormat } from "../settings/visibility";
import type { Item } from "../state/snapshot";
import { trimRange } from "../editor/trim/trim_rules";
import { formatSize } from "./size_text";

export type RowItem = Pick<
  Item,
  | "name"
  | "kind"
  | "inputFormat"
  | "fileSize"
  | "width"
  | "height"
  | "duration"
  | "audio"
  | "audioChannels"
  | "settings"
  | "result"
  | "estimate"
  | "geometry"
>;

/** One part of an output cell, marked changed with its tooltip when it differs from the source. */
export interface CellPart {
  text: string;
  changed?: string;
}

export interface ComparisonRow {
  source: string;
  output: CellPart[];
}

export interface ComparisonRowsText {
  typeAndSize: ComparisonRow;
  pictureAndTime: ComparisonRow;
  /** When the output shows the image duration button instead of a length. */
  durationButton: boolean;
  audio: ComparisonRow | null;
}

const formatOf = (item: Pick<Item, "settings">) => String(item.settings.format ?? "");
const hasPicture = (item: Pick<Item, "width" | "height">) => item.width > 0 && item.height > 0;
/** A format key as compared: lower case, "jpeg" counting as "jpg". */
export const normalised = (format: string) => {
  const lower = format.toLowerCase();
  return lower === "jpeg" ? "jpg" : lower;
};
const twoDecimals = (seconds: number) => seconds.toFixed(2);

/** The input format in capitals: the item's own, else its name's extension, else "Unknown". */
export function inputFormatText(item: Pick<Item, "inputFormat" | "name">): string {
  if (item.inputFormat !== "") return item.inputFormat.toUpperCase();
  const dot = item.name.lastIndexOf(".");
  return dot > 0 && dot < item.name.length - 1 ? item.name.slice(dot + 1).toUpperCase() : "Unknown";
}

const isSequence = (item: RowItem) =>
  item.kind === "video" && isImageFormat(formatOf(item)) && formatOf(item) !== "ico" && item.settings.imageMode === "sequence";

function channelText(channels: number | undefined): string {
  if (channels === 1) return "Mono audio";
  if (channels === 2) return "Stereo audio";
  if (channels !== undefined && channels > 2) return `${channels}-channel audio`;
  return "With audio";
}

function sourceAudioText(item: RowItem): string {
  if (item.kind === "image") return "";
  if (!item.audio) return item.kind === "video" ? "No audio" : "";
  return channelText(item.audioChannels);
}

export const audioLayerOn = (item: RowItem): boolean =>
  Array.isArray(item.settings.layers) &&
  item.settings.layers.some(
    (layer: unknown) =>
      typeof layer === "object" && layer !== null && (layer as { kind?: unknown }).kind === "audio" && (layer as { enabled?: unknown }).enabled !== false,
  );

function outputAudioText(item: RowItem): string {
  const format = formatOf(item);
  const layer = audioLayerOn(item);
  const sourceSound = item.audio && item.settings.mute !== true;
  const sound = !isImageFormat(format) && format !== "gif" && (layer || sourceSound || (isAudioFormat(format) && item.audio));
  if (sound) {
    if (layer && sourceSound) return "Replacement / mixed audio";
    const chosen = typeof item.settings.audioChannels === "number" ? item.settings.audioChannels : item.audioChannels;
    return channelText(chosen);
  }
  return item.audio ? "No audio" : "";
}

/** The output's size in bytes as shown: exported, estimated, or pending. */
function outputSizeText(item: RowItem): string {
  if (item.result !== undefined) return formatSize(item.result.bytes);
  if (item.estimate !== undefined) return `≈ ${formatSize((item.estimate.low + item.estimate.high) / 2)}`;
  return "Size pending";
}

/** The source side of the rows: its format, size, picture and sound. */
export function comparisonSources(item: RowItem) {
  return {
    input: inputFormatText(item),
    sourceSize: item.fileSize > 0 ? formatSize(item.fileSize) : "Size unavailable",
    sourcePicture: hasPicture(item) ? `${item.width} × ${item.height}` : "Audio",
    sourceAudio: sourceAudioText(item),
  };
}

export function comparisonRowsText(item: RowItem): ComparisonRowsText {
  const format = formatOf(item);
  const { input, sourceSize, sourcePicture, sourceAudio } = comparisonSources(item);
  const sequence = isSequence(item);

  const outputFormat = `${format.toUpperCase()}${sequence ? " sequence (ZIP)" : ""}`;
  const formatChanged = sequence || normalised(format) !== normalised(input);
  const outputSize = outputSizeText(item);
  const sizeChanged = outputSize !== "Size pending" && outputSize.replace(/^≈ /, "") !== sourceSize;
  const typeAndSize: ComparisonRow = {
    source: `${input} · ${sourceSize}`,
    output: [
      { text: outputFormat, changed: formatChanged ? `Changed from ${input}` : undefined },
      { text: " · " },
      {
        text: outputSize,
        changed: sizeChanged ? `${item.result !== undefined ? "Exported" : "Estimated"} size differs from original` : undefined,
      },
    ],
  };

  const picture = hasPicture(item);
  const timed = item.duration > 0;
  const outputPicture =
    isAudioFormat(format) || !picture
      ? "Audio only"
      : item.geometry !== undefined
        ? `${item.geometry.width} × ${item.geometry.height}`
        : "Check dimensions";
  const durationButton = item.kind === "image" && !isImageFormat(format) && !isAudioFormat(format) && format !== "gif";
  const trim = trimRange(item);
  const pictureParts: CellPart[] = [
    { text: outputPicture, changed: picture && outputPicture !== sourcePicture ? `Original: ${sourcePicture}` : undefined },
  ];
  if (!durationButton && timed && !isImageFormat(format)) {
    const length = trim.end - trim.start;
    pictureParts.push({ text: " · " });
    pictureParts.push({
      text: `${twoDecimals(length)} s`,
      changed: Math.abs(length - item.duration) >= 0.005 ? `Original duration: ${twoDecimals(item.duration)} s` : undefined,
    });
  }

  const outputAudio = outputAudioText(item);
  let audio: ComparisonRow | null = null;
  if (sourceAudio !== "" || outputAudio !== "") {
    const hadSound = item.audio;
    const hasSound = outputAudio !== "" && outputAudio !== "No audio";
    const changed =
      audioLayerOn(item) || hadSound !== hasSound || (hadSound && hasSound && outputAudio !== sourceAudio)
        ? `Original: ${sourceAudio !== "" ? sourceAudio : "No audio"}`
        : undefined;
    audio = { source: sourceAudio, output: outputAudio === "" ? [] : [{ text: outputAudio, changed }] };
  }

  return {
    typeAndSize,
    pictureAndTime: { source: timed ? `${sourcePicture} · ${twoDecimals(item.duration)} s` : sourcePicture, output: pictureParts },
    durationButton,
    audio,
  };
}
