// What the files dialog shows, read off a snapshot. Pure, so it is tested without a browser.

import type { Item } from "../state/snapshot";
import { formatDuration } from "../workspace/rules";

/** "Select all", or "Select none" once every file is enabled; what pressing it asks for. */
export function selectAllButton(items: readonly Pick<Item, "enabled">[]): { label: string; enable: boolean } {
  const everyOne = items.length > 0 && items.every((item) => item.enabled);
  return everyOne ? { label: "Select none", enable: false } : { label: "Select all", enable: true };
}

/** The small type beside a file's name: "Image", or its duration as 1:05.3. */
export function fileDetail(item: Pick<Item, "kind" | "duration">): string {
  return item.kind === "image" ? "Image" : formatDuration(item.duration);
}

export function doneLabel(items: readonly Pick<Item, "enabled">[]): string {
  return `Done · ${items.filter((item) => item.enabled).length} selected`;
}
