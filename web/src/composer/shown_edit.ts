import type { Snapshot } from "../state/snapshot";

export interface ShownEdit {
  /** The id of the item the picture was edited from. */
  source: string;
  name: string;
  url: string;
}

/** The edited picture the assistant offers now, shown in its source item's preview. */
export function shownEdit(s: Pick<Snapshot, "composer">): ShownEdit | null {
  const c = s.composer;
  if (c === undefined || c.shownPreview === null) return null;
  return c.previews[c.shownPreview] ?? null;
}
