// Placement and keyboard movement of the floating menus, free of the DOM.

export interface PlaceInput {
  /** The requested anchor point in window pixels. */
  x: number;
  y: number;
  /** A menu opened from a button hangs to the left of the anchor (its right edge). */
  hasTrigger: boolean;
  width: number;
  height: number;
  viewportWidth: number;
  viewportHeight: number;
}

export const MENU_MARGIN = 6;

/** Keeps the menu 6 pixels inside the window; a too-small window favours the top left corner. */
export function placeMenu(p: PlaceInput): { left: number; top: number } {
  const wanted = p.hasTrigger ? p.x - p.width : p.x;
  const clamp = (value: number, high: number) => Math.max(MENU_MARGIN, Math.min(value, high));
  return {
    left: clamp(wanted, p.viewportWidth - p.width - MENU_MARGIN),
    top: clamp(p.y, p.viewportHeight - p.height - MENU_MARGIN),
  };
}

/**
 * The index of the usable entry reached from `from` by one step in
 * `direction`, wrapping around; -1 when no entry is usable. With `from` = -1
 * and direction 1 this is the first usable entry; with `from` = the length
 * and direction -1 the last.
 */
export function stepUsable(disabled: readonly boolean[], from: number, direction: 1 | -1): number {
  const n = disabled.length;
  if (n === 0) return -1;
  let index = from;
  for (let tries = 0; tries < n; tries++) {
    index = (((index + direction) % n) + n) % n;
    if (!disabled[index]) return index;
  }
  return -1;
}

export function firstUsable(disabled: readonly boolean[]): number {
  return stepUsable(disabled, -1, 1);
}

export function lastUsable(disabled: readonly boolean[]): number {
  return stepUsable(disabled, disabled.length, -1);
}
