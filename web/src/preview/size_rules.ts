// The texts of the size comparison for a set of items: the original total, the
// output total and the change between them. Pure, read off the snapshot.

import type { Estimate, Item } from "../state/snapshot";
import { describeSizeChange, formatSize } from "./size_text";

export type SizeItem = Pick<Item, "name" | "fileSize" | "result" | "estimate">;

export interface SizeComparisonText {
  scope: string;
  original: string;
  outputLabel: "Exported" | "Output size" | "Estimated output";
  output: string;
  change: string | null;
}

export interface SizeComparisonOptions {
  batch: boolean;
  /** The sizes are the outputs' own, not estimates. */
  exact?: boolean;
  scope?: string;
  /** No estimate is coming: the preview that would measure it failed. */
  failed?: boolean;
}

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

function sourceBytes(item: SizeItem): number | null {
  return Number.isFinite(item.fileSize) && item.fileSize > 0 ? item.fileSize : null;
}

/** The output size of an item: an exported result counts as exact; null while pending. */
function middleBytes(item: SizeItem): number | null {
  if (item.result !== undefined && Number.isFinite(item.result.bytes)) return item.result.bytes;
  const estimate: Estimate | undefined = item.estimate;
  if (estimate === undefined || !Number.isFinite(estimate.low) || !Number.isFinite(estimate.high)) return null;
  return (estimate.low + estimate.high) / 2;
}

export function sizeComparisonText(items: readonly SizeItem[], options: SizeComparisonOptions): SizeComparisonText {
  const count = items.length;
  const scope =
    options.scope ??
    (options.batch ? `Total for ${count} selected ${plural(count, "file", "files")}` : `This file · ${items[0]?.name ?? ""}`);

  const sources = items.map(sourceBytes);
  const unknownSources = sources.filter((bytes) => bytes === null).length;
  const originalTotal = sources.reduce<number>((sum, bytes) => sum + (bytes ?? 0), 0);

  const middles = items.map(middleBytes);
  const pending = middles.filter((bytes) => bytes === null).length;
  const outputTotal = middles.reduce<number>((sum, bytes) => sum + (bytes ?? 0), 0);

  const exported = count > 0 && items.every((item) => item.result !== undefined);
  const exact = exported || options.exact === true;
  const outputLabel = exported ? "Exported" : options.exact === true ? "Output size" : "Estimated output";
  const nothingComing = pending === count && options.failed === true;
  const output =
    pending === count
      ? nothingComing
        ? "Unavailable"
        : "Calculating…"
      : `${exact ? "" : "≈ "}${formatSize(outputTotal)}${pending > 0 ? " + pending" : ""}`;

  let change: string | null;
  if (unknownSources === 0 && pending === 0) {
    const wording = describeSizeChange(originalTotal, outputTotal);
    change = wording === null ? null : `${wording}${exact ? "" : " · estimated"}`;
  } else if (nothingComing) {
    change = null;
  } else if (unknownSources > 0) {
    change = `Original size unavailable for ${unknownSources} ${plural(unknownSources, "file", "files")}.`;
  } else {
    change = `${pending} ${plural(pending, "estimate", "estimates")} pending. Percentage appears when all are ready.`;
  }

  return {
    scope,
    original: unknownSources > 0 ? "Unavailable" : formatSize(originalTotal),
    outputLabel,
    output,
    change,
  };
}
