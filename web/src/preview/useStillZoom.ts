// Zoom and pan for still previews: buttons, the wheel, pinch (pointers and
// the platform's gesture events), dragging and the arrow keys. Each pane on
// the stage is marked data-pane; each zoomable picture is an img.media-preview__still.
import { useEffect, useRef, useState } from "preact/hooks";
import type { RefObject } from "preact";
import {
  anchoredPan,
  clampPan,
  clampZoom,
  draggedPan,
  keyedPan,
  NO_PAN,
  panLimit,
  stillTransform,
  wheelPixels,
  wheelZoom,
  type Pan,
  type ShownPicture,
  type Size,
} from "./zoom_pan";

interface PaneHit {
  anchor: Pan;
  fitted: Size;
}

const STILL = "img.media-preview__still";

function shownPictures(stage: HTMLElement): ShownPicture[] {
  return [...stage.querySelectorAll<HTMLImageElement>(STILL)].map((img) => {
    const pane = img.closest<HTMLElement>("[data-pane]") ?? img;
    return {
      fitted: { width: img.offsetWidth, height: img.offsetHeight },
      pane: { width: pane.clientWidth, height: pane.clientHeight },
    };
  });
}

/** The pane under a point (in side view, the figure on that half) and the point from its centre. */
function paneAt(stage: HTMLElement, x: number, y: number): PaneHit | null {
  const panes = [...stage.querySelectorAll<HTMLElement>("[data-pane]")];
  const pane =
    panes.find((p) => {
      const r = p.getBoundingClientRect();
      return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    }) ?? panes[0];
  const img = pane?.querySelector<HTMLImageElement>(STILL);
  if (pane === undefined || img === null || img === undefined) return null;
  const r = pane.getBoundingClientRect();
  return {
    anchor: { x: x - (r.left + r.width / 2), y: y - (r.top + r.height / 2) },
    fitted: { width: img.offsetWidth, height: img.offsetHeight },
  };
}

interface GestureLike extends Event {
  scale: number;
  clientX: number;
  clientY: number;
}

export function useStillZoom(stage: RefObject<HTMLElement | null>, enabled: boolean, resetKey: string) {
  const [zoom, setZoomState] = useState(1);
  const [pan, setPan] = useState<Pan>(NO_PAN);
  const view = useRef({ zoom: 1, pan: NO_PAN });
  view.current = { zoom, pan };

  const apply = (nextZoom: number, nextPan: Pan) => {
    const z = clampZoom(nextZoom);
    const element = stage.current;
    const p = z <= 1 || element === null ? NO_PAN : clampPan(nextPan, panLimit(shownPictures(element), z));
    view.current = { zoom: z, pan: p };
    setZoomState(z);
    setPan(p);
  };

  /** Zoom to `next`, keeping the picture point at (x, y) on screen where it is. */
  const zoomAt = (next: number, x: number, y: number) => {
    const element = stage.current;
    const { zoom: from, pan: current } = view.current;
    const to = clampZoom(next);
    const hit = element === null ? null : paneAt(element, x, y);
    apply(to, hit === null ? current : anchoredPan(current, hit.fitted, from, to, hit.anchor));
  };

  const setZoom = (next: number) => apply(next, view.current.pan);

  useEffect(() => apply(1, NO_PAN), [resetKey]);

  // A resize of the stage re-applies the pan limits.
  useEffect(() => {
    const element = stage.current;
    if (element === null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => apply(view.current.zoom, view.current.pan));
    observer.observe(element);
    return () => observer.disconnect();
  }, [stage.current]);

  // Pointers: a primary-button drag pans while zoomed; two touches pinch.
  const pointers = useRef(new Map<number, { x: number; y: number }>());
  const pinch = useRef<{ distance: number; zoom: number } | null>(null);

  const spread = () => {
    const [a, b] = [...pointers.current.values()];
    return {
      distance: Math.hypot(a.x - b.x, a.y - b.y),
      middle: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 },
    };
  };

  // The platform's own pinch events (WebKit) carry a scale from the gesture's start.
  useEffect(() => {
    const element = stage.current;
    if (element === null || !enabled) return;
    let startZoom = 1;
    const start = (event: Event) => {
      event.preventDefault();
      startZoom = view.current.zoom;
    };
    const change = (event: Event) => {
      event.preventDefault();
      const gesture = event as GestureLike;
      zoomAt(startZoom * gesture.scale, gesture.clientX, gesture.clientY);
    };
    element.addEventListener("gesturestart", start);
    element.addEventListener("gesturechange", change);
    return () => {
      element.removeEventListener("gesturestart", start);
      element.removeEventListener("gesturechange", change);
    };
  }, [stage.current, enabled]);

  const handlers = enabled
    ? {
        onWheel: (event: WheelEvent) => {
          const element = stage.current;
          if (element === null) return;
          const { zoom: from } = view.current;
          const to = wheelZoom(from, wheelPixels(event.deltaY, event.deltaMode, element.clientHeight));
          // A wheel that changes nothing scrolls the page, unless Ctrl asks for zoom.
          if (to === from && !event.ctrlKey) return;
          event.preventDefault();
          if (to !== from) zoomAt(to, event.clientX, event.clientY);
        },
        onPointerDown: (event: PointerEvent) => {
          pointers.current.set(event.pointerId, { x: event.clientX, y: event.clientY });
          if (pointers.current.size === 2) {
            pinch.current = { distance: spread().distance, zoom: view.current.zoom };
          } else if (event.button !== 0 || view.current.zoom <= 1) {
            pointers.current.delete(event.pointerId);
            return;
          }
          (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
          event.preventDefault();
        },
        onPointerMove: (event: PointerEvent) => {
          const last = pointers.current.get(event.pointerId);
          if (last === undefined) return;
          const now = { x: event.clientX, y: event.clientY };
          pointers.current.set(event.pointerId, now);
          if (pointers.current.size === 2 && pinch.current !== null) {
            const { distance, middle } = spread();
            if (pinch.current.distance > 0) zoomAt((pinch.current.zoom * distance) / pinch.current.distance, middle.x, middle.y);
            return;
          }
          const element = stage.current;
          const hit = element === null ? null : paneAt(element, now.x, now.y);
          if (hit === null) return;
          const { zoom: z, pan: p } = view.current;
          apply(z, draggedPan(p, hit.fitted, z, now.x - last.x, now.y - last.y));
        },
        onPointerUp: (event: PointerEvent) => {
          pointers.current.delete(event.pointerId);
          if (pointers.current.size < 2) pinch.current = null;
        },
        onPointerCancel: (event: PointerEvent) => {
          pointers.current.delete(event.pointerId);
          pinch.current = null;
        },
        onKeyDown: (event: KeyboardEvent) => {
          const element = stage.current;
          const { zoom: z, pan: p } = view.current;
          if (element === null || z <= 1) return;
          const first = element.querySelector<HTMLImageElement>(STILL);
          if (first === null) return;
          const next = keyedPan(p, { width: first.offsetWidth, height: first.offsetHeight }, z, event.key);
          if (next === null) return;
          event.preventDefault();
          apply(z, next);
        },
      }
    : {};

  return { zoom, pan, setZoom, handlers, transform: stillTransform(zoom, pan) };
}
