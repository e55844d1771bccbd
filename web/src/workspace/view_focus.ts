// Where the focus goes when the workspace changes under it, and what the
// status region says about it. Pure, so the choices are checked without a
// browser; Workspace.tsx finds the elements and moves the focus.

import type { Item, Snapshot } from "../state/snapshot";

/** An element that can take the focus after a change of view or queue. */
export type FocusTarget =
  /** The heading of the view now shown ("File Editor", "Batch Editor", the start screen's). */
  | { kind: "heading" }
  /** A row's Edit button. */
  | { kind: "edit"; id: string }
  /** A row's menu button ("Actions for …"). */
  | { kind: "menu"; id: string }
  /** The queue panel's add button. */
  | { kind: "add" };

export interface FocusMove {
  target: FocusTarget;
  /** What the status region reads out with the move, if anything. */
  announcement: string | null;
}

export type ViewFacts = Pick<Snapshot, "view" | "currentItem" | "items">;

const filesText = (count: number) => `${count} ${count === 1 ? "file" : "files"}`;

const sameFiles = (a: readonly Pick<Item, "id">[], b: readonly Pick<Item, "id">[]) =>
  a.length === b.length && a.every((item) => b.some((other) => other.id === item.id));

/**
 * The focus after a snapshot that shows another view (or another file in the
 * File Editor); null when the view stayed. Into the File Editor: its heading.
 * Back to the batch with the file still there: that file's Edit button, so
 * the keyboard carries on where it left. A file gone from the File Editor:
 * the heading of what is shown now. A change that came with new files (the
 * view passes through the File Editor of the first while several are added)
 * or from the files dialog: the new view's heading, which speaks for itself.
 */
export function focusAfterViewChange(before: ViewFacts, after: ViewFacts): FocusMove | null {
  if (before.view === after.view && before.currentItem === after.currentItem) return null;
  const heading: FocusTarget = { kind: "heading" };
  const left = before.items.find((entry) => entry.id === before.currentItem);
  if (left !== undefined && !after.items.some((entry) => entry.id === left.id)) {
    return { target: heading, announcement: `Removed ${left.name}.` };
  }
  if (!sameFiles(before.items, after.items)) return { target: heading, announcement: null };
  if (after.view === "fileEditor") {
    const item = after.items.find((entry) => entry.id === after.currentItem);
    return { target: heading, announcement: item === undefined ? null : `Editing ${item.name}.` };
  }
  if (left !== undefined && after.view === "batchEditor") {
    return { target: { kind: "edit", id: left.id }, announcement: `Batch Editor, ${filesText(after.items.length)}.` };
  }
  return { target: heading, announcement: null };
}

export function deletedText(name: string): string {
  return `Deleted ${name}. Undo with Ctrl+Z.`;
}

export function restoredText(name: string, position: number, count: number): string {
  return `Restored ${name} at position ${position} of ${count}.`;
}

/** Spoken after a keyboard move of a row: its new place in the queue. */
export function movedText(name: string, position: number, count: number): string {
  return `Moved ${name} to position ${position} of ${count}.`;
}

/** The 1-based place of an item in the queue and the queue's length; null when it is not there. */
export function queuePosition(items: readonly Pick<Item, "id">[], id: string): { position: number; count: number } | null {
  const index = items.findIndex((item) => item.id === id);
  return index === -1 ? null : { position: index + 1, count: items.length };
}
