// Makes the page behave like an application window rather than a web page:
// no page zoom by pinch, Ctrl/Command+wheel or Ctrl/Command +/-/0, and no
// browser context menu inside the desktop host, which shows its own menus.

/** Keys that, with Control or Command held, zoom the page. */
const ZOOM_KEYS = new Set(["+", "=", "-", "0"]);

/** Class on the root element while the page is shown as an application window. */
export const WINDOW_CLASS = "corvelo-window";

function isZoomKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && ZOOM_KEYS.has(event.key);
}

function preventDefault(event: Event): void {
  event.preventDefault();
}

/**
 * Stops every way of zooming the page. Wheel and touch listeners must be
 * registered as not passive, or the browser ignores their preventDefault.
 * Returns a function that removes the listeners again.
 */
export function suppressPageZoom(target: Window): () => void {
  const onWheel = (event: WheelEvent): void => {
    if (event.ctrlKey) event.preventDefault();
  };
  const onTouchMove = (event: TouchEvent): void => {
    if (event.touches.length > 1) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent): void => {
    if (isZoomKey(event)) event.preventDefault();
  };
  const active = { passive: false } as const;

  // Safari-style pinch gestures; WebKit sends these as well as touch events.
  target.addEventListener("gesturestart", preventDefault);
  target.addEventListener("gesturechange", preventDefault);
  target.addEventListener("wheel", onWheel, active);
  target.addEventListener("touchmove", onTouchMove, active);
  target.addEventListener("keydown", onKeyDown);

  return () => {
    target.removeEventListener("gesturestart", preventDefault);
    target.removeEventListener("gesturechange", preventDefault);
    target.removeEventListener("wheel", onWheel);
    target.removeEventListener("touchmove", onTouchMove);
    target.removeEventListener("keydown", onKeyDown);
  };
}

/** Stops the browser's own context menu. Returns a function that restores it. */
export function suppressContextMenu(target: Window): () => void {
  target.addEventListener("contextmenu", preventDefault);
  return () => target.removeEventListener("contextmenu", preventDefault);
}

/**
 * Applies the window behaviour that fits where the page runs: the desktop host
 * and touch-first devices get an unzoomable window; only the host, which has
 * menus of its own, loses the browser's context menu.
 */
export function applyWindowBehaviour(target: Window, host: boolean): void {
  const coarsePointer = target.matchMedia("(pointer: coarse)").matches;
  if (host || coarsePointer) {
    target.document.documentElement.classList.add(WINDOW_CLASS);
    suppressPageZoom(target);
  }
  if (host) {
    suppressContextMenu(target);
  }
}
