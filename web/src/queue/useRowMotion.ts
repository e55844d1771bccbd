import { type RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";

export const ROW_MOVE_MS = 180;

export function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/**
 * Slides rows from their old places to their new ones after the order
 * changed. Rows are found by their data-id; places are layout offsets, which
 * leave any running animation out.
 */
export function useRowMotion(list: RefObject<HTMLElement | null>, order: string): void {
  const places = useRef(new Map<string, number>());
  useLayoutEffect(() => {
    const root = list.current;
    if (root === null) {
      places.current.clear();
      return;
    }
    const rows = Array.from(root.querySelectorAll<HTMLElement>(":scope > [data-id]"));
    const next = new Map<string, number>();
    const animate = !prefersReducedMotion();
    for (const row of rows) {
      const id = row.dataset.id!;
      const top = row.offsetTop;
      next.set(id, top);
      const before = places.current.get(id);
      if (animate && before !== undefined && before !== top && typeof row.animate === "function") {
        row.animate([{ transform: `translateY(${before - top}px)` }, { transform: "translateY(0)" }], {
          duration: ROW_MOVE_MS,
          easing: "cubic-bezier(0.2, 0.7, 0.2, 1)",
        });
      }
    }
    places.current = next;
  }, [order]);
}
