// What every modal dialog of the workspace does on opening and closing: it
// opens as a modal, takes the focus, keeps Tab and Shift+Tab cycling through
// its own usable controls, and gives the focus back when it closes.

import { type RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

/**
 * The index Tab (or Shift+Tab) moves to among `count` usable controls when the
 * focus is on `current` (-1: on none of them). It wraps from the last to the
 * first and back; -1 when there is nothing to focus.
 */
export function cycleIndex(count: number, current: number, backwards: boolean): number {
  if (count === 0) return -1;
  if (current === -1) return backwards ? count - 1 : 0;
  return backwards ? (current - 1 + count) % count : (current + 1) % count;
}

const USABLE = "button, input, select, textarea, a[href], [tabindex]";

/** The dialog's controls that Tab can reach, in document order. */
export function usableControls(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(USABLE)).filter((element) => {
    if (element.tabIndex < 0) return false;
    if ((element as HTMLButtonElement).disabled) return false;
    if (element instanceof HTMLInputElement && element.type === "hidden") return false;
    return element.getClientRects().length > 0;
  });
}

/** Keydown handler of a dialog: Tab and Shift+Tab stay inside it. */
export function keepTabInside(event: KeyboardEvent): void {
  if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
  const root = event.currentTarget as HTMLElement;
  const controls = usableControls(root);
  const next = cycleIndex(controls.length, controls.indexOf(document.activeElement as HTMLElement), event.shiftKey);
  event.preventDefault();
  if (next !== -1) controls[next]!.focus();
}

/**
 * Shows the <dialog> as a modal while it is mounted. `initialFocus` picks the
 * element that takes the focus (a text field gets its text selected); without
 * one the browser's choice for a modal stands. On unmount the focus returns to
 * the element that had it when the dialog opened.
 */
export function useModal(ref: RefObject<HTMLDialogElement | null>, initialFocus?: (dialog: HTMLDialogElement) => HTMLElement | null): void {
  const opener = useRef<Element | null>(null);
  useEffect(() => {
    const dialog = ref.current;
    if (dialog === null) return;
    opener.current = document.activeElement;
    if (!dialog.open) dialog.showModal();
    const target = initialFocus?.(dialog) ?? null;
    if (target !== null) {
      target.focus({ preventScroll: true });
      if (target instanceof HTMLInputElement && (target.type === "text" || target.type === "search")) target.select();
    }
    return () => {
      if (dialog.open) dialog.close();
      const back = opener.current;
      if (back instanceof HTMLElement && back.isConnected) back.focus({ preventScroll: true });
    };
  }, []);
}
