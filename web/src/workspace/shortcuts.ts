// The workspace's keyboard shortcuts, decided from plain facts about the key
// press, the workspace and where the focus is.

import type { Snapshot } from "../state/snapshot";

export interface KeyFacts {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
}

export interface FocusFacts {
  /** The focused element is editable: an input, a text area or contenteditable. */
  editable: boolean;
  /** The focus is inside a text field, a selection list or a dialog. */
  insideFieldListOrDialog: boolean;
}

/** A press with Control or Command and nothing else that nobody has handled yet. */
export function isCommandKey(event: KeyFacts): boolean {
  if (event.defaultPrevented || event.isComposing) return false;
  if (event.altKey || event.shiftKey) return false;
  return event.ctrlKey || event.metaKey;
}

/** Control/Command+Z undoes the latest deletion, unless it would undo something else. */
export function isUndoDeletion(
  event: KeyFacts,
  s: Pick<Snapshot, "pendingDeletions" | "showFiles" | "addPanelOpen" | "busy">,
  focus: FocusFacts,
): boolean {
  if (!isCommandKey(event) || event.key.toLowerCase() !== "z") return false;
  if (s.pendingDeletions <= 0 || s.showFiles || s.addPanelOpen || s.busy) return false;
  return !focus.editable && !focus.insideFieldListOrDialog;
}

export type OpenFilesDecision = "ignore" | "swallow" | "open";

/**
 * Control/Command+O: left alone while the add panel or another dialog is open;
 * otherwise the web view's own action is suppressed, and the files dialog
 * opens when nothing is busy and it is not open already.
 */
export function openFilesDecision(
  event: KeyFacts,
  s: Pick<Snapshot, "showFiles" | "addPanelOpen">,
  busy: boolean,
  otherDialogOpen: boolean,
): OpenFilesDecision {
  if (!isCommandKey(event) || event.key.toLowerCase() !== "o") return "ignore";
  if (s.addPanelOpen || otherDialogOpen) return "ignore";
  return busy || s.showFiles ? "swallow" : "open";
}

/** Reads the focus facts from the document. */
export function focusFacts(active: Element | null): FocusFacts {
  if (active === null) return { editable: false, insideFieldListOrDialog: false };
  const editable =
    active instanceof HTMLInputElement ||
    active instanceof HTMLTextAreaElement ||
    (active instanceof HTMLElement && active.isContentEditable);
  const inside =
    active.closest(
      'input, textarea, select, dialog, [role="dialog"], [role="alertdialog"], [role="textbox"], [role="listbox"], [role="combobox"]',
    ) !== null;
  return { editable, insideFieldListOrDialog: inside };
}
