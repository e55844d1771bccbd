import "./DeletionNotice.css";
import { useEffect, useRef, useState } from "preact/hooks";
import { CloseIcon } from "../icons/icons";
import { prefersReducedMotion } from "../queue/useRowMotion";
import type { PendingDeletion } from "../state/snapshot";

export const NOTICE_IN_MS = 200;
export const NOTICE_OUT_MS = 170;

interface NoticeProps {
  pending: PendingDeletion | null;
  busy: boolean;
  onUndo: () => void;
  onDismiss: () => void;
}

/**
 * "Deleted …" with Undo while a deletion can still be taken back. It slides
 * in and out; its bar empties over the time that is left.
 */
export function DeletionNotice({ pending, busy, onUndo, onDismiss }: NoticeProps) {
  // Keeps the last notice on screen while it slides out.
  const [shown, setShown] = useState<PendingDeletion | null>(pending);
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    if (pending !== null) {
      setShown(pending);
      setLeaving(false);
      return;
    }
    if (shown === null) return;
    if (prefersReducedMotion()) {
      setShown(null);
      return;
    }
    setLeaving(true);
    const timer = setTimeout(() => {
      setShown(null);
      setLeaving(false);
    }, NOTICE_OUT_MS);
    return () => clearTimeout(timer);
  }, [pending]);

  if (shown === null) return null;
  return (
    <div class={leaving ? "deletion-notice deletion-notice--leaving" : "deletion-notice"}>
      <p class="deletion-notice__text">Deleted {shown.name}.</p>
      <button
        type="button"
        class="button button--quiet deletion-notice__undo"
        title="Undo deletion (Ctrl/⌘+Z)"
        disabled={busy || leaving}
        onClick={onUndo}
      >
        Undo
      </button>
      <button
        type="button"
        class="icon-button deletion-notice__dismiss"
        aria-label="Dismiss deletion notification"
        title="Dismiss"
        disabled={leaving}
        onClick={onDismiss}
      >
        <CloseIcon />
      </button>
      <CountdownBar key={`${shown.id}:${shown.remainingMs}`} remainingMs={shown.remainingMs} durationMs={shown.durationMs} />
    </div>
  );
}

/** Empties from the part of the undo period that is left when the notice got it. */
function CountdownBar({ remainingMs, durationMs }: { remainingMs: number; durationMs: number }) {
  const bar = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = bar.current;
    if (element === null) return;
    const start = Math.max(0, Math.min(1, remainingMs / durationMs));
    if (!prefersReducedMotion() && typeof element.animate === "function") {
      const animation = element.animate([{ transform: `scaleX(${start})` }, { transform: "scaleX(0)" }], {
        duration: Math.max(0, remainingMs),
        easing: "linear",
        fill: "forwards",
      });
      return () => animation.cancel();
    }
    // Without motion the bar steps once a second.
    const began = performance.now();
    const step = () => {
      const left = Math.max(0, remainingMs - (performance.now() - began));
      element.style.transform = `scaleX(${left / durationMs})`;
    };
    step();
    const timer = setInterval(step, 1000);
    return () => clearInterval(timer);
  }, [remainingMs, durationMs]);
  return (
    <div class="deletion-notice__track" aria-hidden="true">
      <div class="deletion-notice__bar" ref={bar} />
    </div>
  );
}
