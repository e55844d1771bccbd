// The layer list as the editor changes it: new layers, names, moves and
// field changes. Pure; the list goes to the core whole on every change.

export const MAX_LAYERS = 12;

export interface Layer {
  id: string;
  kind: "text" | "image" | "subtitles" | "audio";
  name?: string;
  enabled: boolean;
  start: number;
  end: number;
  anchor?: string;
  padding?: number;
  x?: number;
  y?: number;
  opacity?: number;
  text?: string;
  cues?: { start: number; end: number; text: string }[];
  size?: number;
  color?: string;
  shadow?: boolean;
  outline?: boolean;
  [field: string]: unknown;
}

/** The nine positions in grid order, with their button symbols. */
export const ANCHORS: { anchor: string; symbol: string }[] = [
  { anchor: "top-left", symbol: "↖" },
  { anchor: "top-center", symbol: "↑" },
  { anchor: "top-right", symbol: "↗" },
  { anchor: "middle-left", symbol: "←" },
  { anchor: "middle-center", symbol: "•" },
  { anchor: "middle-right", symbol: "→" },
  { anchor: "bottom-left", symbol: "↙" },
  { anchor: "bottom-center", symbol: "↓" },
  { anchor: "bottom-right", symbol: "↘" },
];

export function newTextLayer(duration: number, id: string = crypto.randomUUID()): Layer {
  return {
    id, enabled: true, start: 0, end: duration, x: 50, y: 90, opacity: 1,
    kind: "text", anchor: "bottom-center", padding: 5, name: "Text overlay", text: "Your text", size: 6,
    color: "#ffffff", shadow: true,
  };
}

/** A text layer by its text (white space runs made single spaces), the others by their name. */
export function displayName(layer: Layer): string {
  if (layer.kind === "text") return (layer.text ?? "").trim().replace(/\s+/g, " ") || "Text overlay";
  return layer.name ?? "";
}

/** "Full duration", "From 1.00s to end", "From start to 3.00s" or "1.00s–3.00s". */
export function trimSummary(layer: Layer, duration: number): string {
  const fromStart = layer.start < 0.005;
  const toEnd = Math.abs(layer.end - duration) <= 0.005;
  if (fromStart && toEnd) return "Full duration";
  if (toEnd) return `From ${layer.start.toFixed(2)}s to end`;
  if (fromStart) return `From start to ${layer.end.toFixed(2)}s`;
  return `${layer.start.toFixed(2)}s–${layer.end.toFixed(2)}s`;
}

export function newSubtitleLayer(duration: number, name: string, cues: Layer["cues"], id: string = crypto.randomUUID()): Layer {
  return {
    id, enabled: true, start: 0, end: duration, x: 50, y: 90, opacity: 1,
    kind: "subtitles", anchor: "bottom-center", padding: 5, name, cues, size: 5, color: "#ffffff", shadow: true,
  };
}

/** Layer files must be smaller than this (16 MB). */
export const LAYER_FILE_LIMIT = 16_000_000;

/** A subtitle file's text: UTF-16 when its byte order mark says so, else UTF-8. */
export function subtitleText(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder("utf-16le").decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder("utf-16be").decode(bytes);
  return new TextDecoder("utf-8").decode(bytes);
}

/** A kept layer file as the core names it. */
export interface LayerFileRef {
  id: string;
  name: string;
}

export function newImageLayer(duration: number, file: LayerFileRef, id: string = crypto.randomUUID()): Layer {
  return {
    id, enabled: true, start: 0, end: duration, x: 80, y: 20, opacity: 1,
    kind: "image", anchor: "top-right", padding: 5, name: file.name, file, width: 25,
  };
}

export function newAudioLayer(duration: number, file: LayerFileRef, id: string = crypto.randomUUID()): Layer {
  return {
    id, enabled: true, start: 0, end: duration, x: 50, y: 90, opacity: 1,
    kind: "audio", name: file.name, file, gain: 0.5, mode: "mix", offset: 0,
  };
}

/** What the file picker offers for each kind of layer file. */
export const PICKER_TYPES = { image: "image/png,image/jpeg,image/webp", audio: "audio/*", subtitles: ".srt,.vtt" } as const;
export type PickedKind = keyof typeof PICKER_TYPES;
