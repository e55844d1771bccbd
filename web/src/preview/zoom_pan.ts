// Zoom and pan of still previews. Pan is measured in units of the displayed
// (zoomed) picture from the centre of its pane, so the same pan keeps the
// original and the output aligned whatever their pixel sizes.

export interface Pan {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/** A picture on the stage: its fitted size at zoom 1 and the pane that clips it. */
export interface ShownPicture {
  fitted: Size;
  pane: Size;
}

export const NO_PAN: Pan = { x: 0, y: 0 };
export const MIN_ZOOM = 1;
export const MAX_ZOOM = 4;
const WHEEL_RATE = 0.002;
const LINE_PIXELS = 16;
export const KEY_PAN_PIXELS = 32;

export const clampZoom = (zoom: number): number => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));

/** A wheel delta in pixels: lines count 16, pages the stage's height. */
export function wheelPixels(delta: number, deltaMode: number, stageHeight: number): number {
  if (deltaMode === 1) return delta * LINE_PIXELS;
  if (deltaMode === 2) return delta * stageHeight;
  return delta;
}

export const wheelZoom = (zoom: number, pixels: number): number => clampZoom(zoom * Math.exp(-WHEEL_RATE * pixels));

/** How far the pan may go on each axis: the largest over the shown pictures. */
export function panLimit(pictures: ShownPicture[], zoom: number): Pan {
  const axis = (size: (s: Size) => number) =>
    Math.max(
      0,
      ...pictures.map(({ fitted, pane }) => {
        const displayed = size(fitted) * zoom;
        return displayed > 0 ? (displayed - size(pane)) / (2 * displayed) : 0;
      }),
    );
  return { x: axis((s) => s.width), y: axis((s) => s.height) };
}

export const clampPan = (pan: Pan, limit: Pan): Pan => ({
  x: Math.min(limit.x, Math.max(-limit.x, pan.x)),
  y: Math.min(limit.y, Math.max(-limit.y, pan.y)),
});

/**
 * The pan that keeps the picture point under `anchor` (pixels from the pane's
 * centre) where it is while the zoom changes.
 */
export function anchoredPan(pan: Pan, fitted: Size, from: number, to: number, anchor: Pan): Pan {
  if (to <= MIN_ZOOM) return NO_PAN;
  const shift = (offset: number, size: number) => (size > 0 ? offset / (size * to) - offset / (size * from) : 0);
  return { x: pan.x + shift(anchor.x, fitted.width), y: pan.y + shift(anchor.y, fitted.height) };
}

/** A drag of the pointer by (dx, dy) pixels moves the picture with it. */
export function draggedPan(pan: Pan, fitted: Size, zoom: number, dx: number, dy: number): Pan {
  const by = (d: number, size: number) => (size > 0 ? d / (size * zoom) : 0);
  return { x: pan.x + by(dx, fitted.width), y: pan.y + by(dy, fitted.height) };
}

/** Left and Up show more of the picture's left and top; Right and Down the other way. */
export function keyedPan(pan: Pan, fitted: Size, zoom: number, key: string): Pan | null {
  const step: Record<string, [number, number]> = {
    ArrowLeft: [KEY_PAN_PIXELS, 0],
    ArrowRight: [-KEY_PAN_PIXELS, 0],
    ArrowUp: [0, KEY_PAN_PIXELS],
    ArrowDown: [0, -KEY_PAN_PIXELS],
  };
  const move = step[key];
  return move === undefined ? null : draggedPan(pan, fitted, zoom, move[0], move[1]);
}

/** The transform of a still: zoomed about its centre, then moved by the pan. */
export const stillTransform = (zoom: number, pan: Pan): string | undefined =>
  zoom === 1 ? undefined : `scale(${zoom}) translate(${pan.x * 100}%, ${pan.y * 100}%)`;
