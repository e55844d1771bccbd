// The engine's codec list as the "codecs" command answers it, and its
// arrangement for display.

export type CodecKind = "video" | "audio" | "subtitle" | "other";

export interface Codec {
  name: string;
  longName: string;
  kind: CodecKind;
}

export interface CodecList {
  encoders: Codec[];
  decoders: Codec[];
}

/** Display order of the kinds. */
export const CODEC_KINDS: readonly CodecKind[] = ["video", "audio", "subtitle", "other"];

export const KIND_TITLES: Record<CodecKind, string> = {
  video: "Video",
  audio: "Audio",
  subtitle: "Subtitles",
  other: "Other",
};

function isCodecArray(value: unknown): value is Codec[] {
  return (
    Array.isArray(value) &&
    value.every(
      (item) =>
        typeof item === "object" &&
        item !== null &&
        typeof (item as Codec).name === "string" &&
        typeof (item as Codec).longName === "string" &&
        typeof (item as Codec).kind === "string",
    )
  );
}

/** Checks the answer's shape, so a malformed answer reads as an error rather than a blank page. */
export function readCodecList(answer: unknown): CodecList {
  const list = answer as Partial<CodecList> | null;
  if (list === null || typeof list !== "object" || !isCodecArray(list.encoders) || !isCodecArray(list.decoders)) {
    throw new Error("The engine's codec list could not be read.");
  }
  return { encoders: list.encoders, decoders: list.decoders };
}

/**
 * Groups codecs by kind in display order, each group sorted by name; kinds
 * with no codecs are left out, and unknown kinds count as "other".
 */
export function groupByKind(codecs: readonly Codec[]): { kind: CodecKind; codecs: Codec[] }[] {
  const groups = new Map<CodecKind, Codec[]>(CODEC_KINDS.map((kind) => [kind, []]));
  for (const codec of codecs) {
    const kind = CODEC_KINDS.includes(codec.kind) ? codec.kind : "other";
    groups.get(kind)!.push(codec);
  }
  return CODEC_KINDS.filter((kind) => groups.get(kind)!.length > 0).map((kind) => ({
    kind,
    codecs: groups.get(kind)!.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)),
  }));
}
