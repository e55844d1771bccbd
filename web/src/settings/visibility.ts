// Which parts of the "Export Settings" panel show for the items in scope, and
// what the output type offers. Pure: the panel draws what this returns.

import type { Item, OutputSettings } from "../state/snapshot";

export const VIDEO_FORMATS = ["mp4", "webm"] as const;
export const IMAGE_FORMATS = ["png", "jpg", "webp", "avif", "ico"] as const;
export const AUDIO_FORMATS = ["mp3", "m4a", "wav", "ogg"] as const;

const formatOf = (item: Item): string => String(item.settings.format ?? "");
const isIn = (list: readonly string[], format: string) => list.includes(format);

export const isImageFormat = (format: string) => isIn(IMAGE_FORMATS, format);
export const isAudioFormat = (format: string) => isIn(AUDIO_FORMATS, format);
export const isVideoFormat = (format: string) => isIn(VIDEO_FORMATS, format);

/** The encoders for the optional audio outputs, as the core reports them. */
export interface AudioEncoders {
  aac: boolean;
  opus: boolean;
}

export interface PanelContext {
  /** A file is open in the File Editor. */
  fileEditor: boolean;
  /** The Batch Editor shows the enabled files. */
  batchView: boolean;
  exporting: boolean;
  adding: boolean;
  encoders: AudioEncoders;
}

export interface FormatOption {
  value: string;
  label: string;
}

export interface FormatGroup {
  label: "Video" | "Image" | "Audio";
  options: FormatOption[];
}

export interface OutputTypeModel {
  /** The common format, or "" when the items differ. */
  value: string;
  /** The disabled first entry "Per-file formats". */
  perFile: boolean;
  groups: FormatGroup[];
  disabled: boolean;
}

/** What fills the slot under the format options. */
export type QualitySlot = "quality" | "gif" | "lossless" | "editFile" | null;

export interface PanelModel {
  outputType: OutputTypeModel;
  hints: string[];
  /** The first item in scope: every control shows its values. */
  displayed: OutputSettings | null;
  commonFormat: string | null;
  videoToImage: boolean;
  imageOptions: null | {
    webPreset: boolean;
    losslessWebp: boolean;
    avifNote: boolean;
    icon: boolean;
  };
  audio: null | {
    /** The "Audio quality" choice is disabled (WAV). */
    qualityDisabled: boolean;
    /** "Audio bitrate · kb/s" shows (not for WAV). */
    bitrate: boolean;
    /** Opus outputs always use 48000 Hz: the sample rate is fixed. */
    opusRate: boolean;
  };
  advancedVideo: boolean;
  slot: QualitySlot;
  qualityHint: string;
  formatNote: "gif" | "jpg" | null;
  batchResize: boolean;
  disabled: boolean;
}

const MP3_HINT =
  "MP3 is encoded locally. Bitrates use the nearest supported MP3 rate. Source files are currently limited to 5 minutes and 32 MB. Audio layer mixes support up to 60 seconds.";
const ORIGINAL_HINT =
  "“Original” identifies the input container format; video is still re-encoded using the displayed output codec.";
const UNSUPPORTED_CONTAINER_HINT =
  " Some original containers cannot be exported here. A supported output format is selected instead.";

export const hasPicture = (item: Item) => item.width > 0;
const isMp4OrWebm = (item: Item) => ["mp4", "webm"].includes(item.inputFormat.toLowerCase());

/** The format every item shares, or null. */
export function commonFormat(items: readonly Item[]): string | null {
  const first = items[0];
  if (first === undefined) return null;
  const format = formatOf(first);
  return items.every((item) => formatOf(item) === format) ? format : null;
}

export function outputTypeModel(items: readonly Item[], ctx: PanelContext): OutputTypeModel {
  const common = commonFormat(items);
  const some = items.length > 0;
  const allPicture = some && items.every(hasPicture);
  const allAudio = some && items.every((item) => item.audio);
  const groups: FormatGroup[] = [];
  if (allPicture) {
    const original = (key: string) => (items.every((item) => item.inputFormat.toLowerCase() === key) ? " (Original)" : "");
    const video: FormatOption[] = [
      { value: "mp4", label: `MP4 video · H.264${original("mp4")}` },
      { value: "webm", label: `WebM video${original("webm")}` },
    ];
    const stills = items.filter((item) => item.kind === "image").length;
    if ((stills >= 2 && !ctx.fileEditor) || stills === 0) {
      video.push({ value: "gif", label: "Animated GIF · no audio" });
    }
    groups.push({ label: "Video", options: video });
    groups.push({
      label: "Image",
      options: [
        { value: "png", label: "PNG image" },
        { value: "jpg", label: "JPEG image" },
        { value: "webp", label: "WebP · web optimized" },
        { value: "avif", label: "AVIF · web optimized" },
        { value: "ico", label: "ICO · multi-size icon" },
      ],
    });
  }
  if (allAudio) {
    const audio: FormatOption[] = [
      { value: "mp3", label: "MP3 audio" },
      { value: "wav", label: "WAV · audio only" },
    ];
    if (ctx.encoders.aac) audio.push({ value: "m4a", label: "M4A audio · AAC" });
    if (ctx.encoders.opus) audio.push({ value: "ogg", label: "Ogg audio · Opus" });
    groups.push({ label: "Audio", options: audio });
  }
  return {
    value: common ?? "",
    perFile: common === null || (!allPicture && !allAudio),
    groups,
    disabled: ctx.exporting || ctx.adding || !some,
  };
}

export function panelHints(items: readonly Item[]): string[] {
  const hints: string[] = [];
  if (items.length === 0) return hints;
  if (commonFormat(items) === "mp3") hints.push(MP3_HINT);
  if (items.every((item) => item.kind === "video")) {
    hints.push(ORIGINAL_HINT + (items.some((item) => !isMp4OrWebm(item)) ? UNSUPPORTED_CONTAINER_HINT : ""));
  }
  for (const notice of new Set(items.map((item) => item.videoFormatNotice ?? ""))) {
    if (notice !== "") hints.push(notice);
  }
  if (items.every((item) => item.kind === "image")) hints.push("PNG, JPEG, WebP, AVIF and ICO export locally.");
  else if (items.every((item) => item.kind === "audio"))
    hints.push("Audio formats depend on the available encoders. WAV is uncompressed.");
  else hints.push("Available exports depend on this browser’s codecs.");
  return hints;
}

function qualityHint(items: readonly Item[]): string {
  const formats = items.map(formatOf);
  let text: string;
  if (formats.every((f) => ["jpg", "webp", "avif"].includes(f))) text = "Controls image compression.";
  else if (formats.every((f) => isVideoFormat(f))) text = "Controls the video encoder bitrate.";
  else text = "Controls JPEG compression and video bitrate.";
  text += " Preview and size estimate update automatically.";
  if (items.length > 0 && items.every((item) => item.kind === "video")) {
    text += " Moving this slider overrides the original video bitrate target.";
  }
  return text;
}

/** The slot's content; "Edit a file…" only points the way while no file is open. */
function qualitySlot(items: readonly Item[], fileEditor: boolean): QualitySlot {
  if (items.length === 0) return null;
  const formats = items.map(formatOf);
  const losslessWebp = items.some((item) => formatOf(item) === "webp" && item.settings.webpLossless === true);
  if (formats.every((f) => ["mp4", "webm", "jpg", "webp", "avif"].includes(f)) && !losslessWebp) return "quality";
  if (commonFormat(items) === "gif") return "gif";
  if (formats.every((f) => ["png", "wav", "ico"].includes(f))) return "lossless";
  return fileEditor ? null : "editFile";
}

export function panelModel(items: readonly Item[], ctx: PanelContext): PanelModel {
  const some = items.length > 0;
  const all = (test: (item: Item) => boolean) => some && items.every(test);
  const common = commonFormat(items);
  const displayed = items[0]?.settings ?? null;
  const displayedFormat = displayed === null ? "" : String(displayed.format ?? "");
  const audioOutputs = ["wav", "m4a", "ogg", "mp3", "mp4", "webm"];

  return {
    outputType: outputTypeModel(items, ctx),
    hints: panelHints(items),
    displayed,
    commonFormat: common,
    videoToImage: all((item) => item.kind === "video" && isImageFormat(formatOf(item))),
    imageOptions: all((item) => isImageFormat(formatOf(item)))
      ? {
          webPreset: items.every((item) => item.kind === "image"),
          losslessWebp: common === "webp",
          avifNote: common === "avif",
          icon: common === "ico",
        }
      : null,
    audio: all((item) => item.audio && audioOutputs.includes(formatOf(item)))
      ? { qualityDisabled: common === "wav", bitrate: common !== "wav", opusRate: common === "ogg" || common === "webm" }
      : null,
    advancedVideo: all((item) => item.kind === "video" && isVideoFormat(formatOf(item))),
    slot: qualitySlot(items, ctx.fileEditor),
    qualityHint: qualityHint(items),
    formatNote: displayedFormat === "gif" ? "gif" : displayedFormat === "jpg" ? "jpg" : null,
    batchResize:
      ctx.batchView &&
      !ctx.fileEditor &&
      all(hasPicture) &&
      !items.some((item) => isAudioFormat(formatOf(item)) || formatOf(item) === "ico"),
    disabled: ctx.exporting,
  };
}
