// What a key does in the composer's field, and the texts that depend on the pointer.

export const PROMPT_LIMIT = 1000;

export interface FieldKey {
  key: string;
  shiftKey: boolean;
  repeat: boolean;
  isComposing: boolean;
}

/**
 * "run" sends the request; "ignore" swallows a held-down Enter; "cancel-edit"
 * leaves a revision; "none" lets the field take the key (a line break with
 * Shift+Enter, or any Enter on touch).
 */
export function fieldKeyAction(
  event: FieldKey,
  coarse: boolean,
  revising: boolean,
): "run" | "ignore" | "cancel-edit" | "none" {
  if (event.key === "Escape" && revising) return "cancel-edit";
  if (event.key !== "Enter" || coarse || event.shiftKey || event.isComposing) return "none";
  // Enter held down repeats; only the first press sends.
  return event.repeat ? "ignore" : "run";
}

export function keyHint(coarse: boolean): string {
  return coarse
    ? "Press Return for a new line. Tap the arrow to send."
    : "Press Enter to send or Shift+Enter for a new line.";
}

export function sendTooltip(coarse: boolean): string {
  return coarse ? "Run request" : "Run request (Enter)";
}
