// Which row a dragged row trades places with, from the rows' resting extents
// (without any running move animation) and the pointer's height.

export interface RowExtent {
  id: string;
  top: number;
  bottom: number;
}

/**
 * The target of `moveItem`, or null. Only the first other row whose extent
 * holds the pointer is examined: a row further down is passed once the
 * pointer reaches its middle, a row further up once it rises to its middle.
 */
export function dragTarget(rows: readonly RowExtent[], draggedId: string, pointerY: number): string | null {
  const draggedIndex = rows.findIndex((row) => row.id === draggedId);
  if (draggedIndex === -1) return null;
  const index = rows.findIndex((row, i) => i !== draggedIndex && pointerY >= row.top && pointerY <= row.bottom);
  if (index === -1) return null;
  const row = rows[index]!;
  const middle = (row.top + row.bottom) / 2;
  if (draggedIndex < index && pointerY >= middle) return row.id;
  if (draggedIndex > index && pointerY <= middle) return row.id;
  return null;
}

export const EDGE_SCROLL_ZONE = 60;
export const EDGE_SCROLL_STEP = 18;

/** How far the page scrolls while a drag nears the window's top or bottom edge. */
export function edgeScroll(pointerY: number, viewportHeight: number): number {
  if (pointerY > viewportHeight - EDGE_SCROLL_ZONE) return EDGE_SCROLL_STEP;
  if (pointerY < EDGE_SCROLL_ZONE) return -EDGE_SCROLL_STEP;
  return 0;
}
