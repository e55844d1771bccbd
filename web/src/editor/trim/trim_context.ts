// The source-context strip under the trim timeline: frames or audio peaks of
// the stretch of the clip in view. The core renders it ("trimContext"); this
// asks for it once the view has been still for a moment, drops answers that a
// newer request has overtaken, and draws the waveform.

import { useEffect, useState } from "preact/hooks";
import { invoke } from "../../channel/channel";
import {
  type ContextState,
  type TimeWindow,
  type TrimContext,
  WAVEFORM_HEIGHT,
  WAVEFORM_WIDTH,
  waveformLines,
} from "./trim_rules";

/** Quiet time after the last change of item or window before the strip is asked for. */
export const CONTEXT_DELAY_MS = 200;

/** The core's answer when a newer request of this page cancelled this one. */
const ABORTED = "Aborted";

export type ContextRequest = (args: { id: string; from: number; to: number }) => Promise<unknown>;

const EMPTY: ContextState = { loading: false, error: null, context: null };

/** The answer of "trimContext" when it has one of the two expected shapes, else null. */
export function readContext(answer: unknown): TrimContext | null {
  if (typeof answer !== "object" || answer === null) return null;
  const a = answer as Record<string, unknown>;
  if (typeof a.from !== "number" || typeof a.to !== "number" || !(a.to > a.from)) return null;
  if (a.kind === "thumbnails" && typeof a.url === "string") {
    return { kind: "thumbnails", url: a.url, from: a.from, to: a.to };
  }
  if (a.kind === "waveform" && Array.isArray(a.peaks) && a.peaks.every((p) => typeof p === "number")) {
    return { kind: "waveform", peaks: a.peaks as number[], from: a.from, to: a.to, sampled: a.sampled === true };
  }
  return null;
}

export interface ContextLoader {
  /** The item and window now in view; asked for once they stay put for the quiet time. */
  show(id: string, span: TimeWindow): void;
  /** Stops asking and ignores every answer still to come. */
  dispose(): void;
}

/**
 * Keeps one strip request at a time: each change restarts the quiet time,
 * and an answer counts only while its request is the newest one sent. The
 * strip on screen stays until a newer answer replaces it (it sits at its own
 * window's place, so it stays correct while the view moves).
 */
export function createContextLoader(request: ContextRequest, onState: (state: ContextState) => void): ContextLoader {
  let state = EMPTY;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let newest = 0;
  let disposed = false;

  const publish = (next: ContextState) => {
    state = next;
    onState(next);
  };

  const send = (id: string, span: TimeWindow) => {
    const ticket = ++newest;
    publish({ ...state, loading: true });
    request({ id, from: span.from, to: span.to }).then(
      (answer) => {
        if (disposed || ticket !== newest) return;
        const context = readContext(answer);
        publish(
          context === null
            ? { loading: false, error: "The source context could not be read.", context: null }
            : { loading: false, error: null, context },
        );
      },
      (error: unknown) => {
        if (disposed || ticket !== newest) return;
        const text = error instanceof Error ? error.message : String(error);
        // Cancelled by a request from elsewhere on the page: nothing failed.
        if (text === ABORTED) publish({ ...state, loading: false });
        else publish({ loading: false, error: text, context: null });
      },
    );
  };

  return {
    show(id, span) {
      if (disposed) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        send(id, span);
      }, CONTEXT_DELAY_MS);
    },
    dispose() {
      disposed = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

const requestFromCore: ContextRequest = (args) => invoke<unknown>("trimContext", args);

/**
 * The strip for one item and its visible window. The caller remounts the
 * editor for another item, so the strip starts empty for each item.
 */
export function useTrimContext(id: string, span: TimeWindow, wanted = true): ContextState {
  const [state, setState] = useState<ContextState>(EMPTY);
  const [loader] = useState(() => createContextLoader(requestFromCore, setState));
  useEffect(() => () => loader.dispose(), [loader]);
  useEffect(() => {
    if (wanted) loader.show(id, span);
  }, [loader, id, span.from, span.to, wanted]);
  return state;
}

/** The waveform's stroke colour. */
const WAVE_COLOUR = "#2b8060";

/** Draws the peaks on a 128 × 60 canvas (stretched over its window by CSS). */
export function drawWaveform(canvas: HTMLCanvasElement, peaks: readonly number[]): void {
  canvas.width = WAVEFORM_WIDTH;
  canvas.height = WAVEFORM_HEIGHT;
  const g = canvas.getContext("2d");
  if (g === null) return;
  g.clearRect(0, 0, WAVEFORM_WIDTH, WAVEFORM_HEIGHT);
  g.strokeStyle = WAVE_COLOUR;
  g.lineWidth = 0.65;
  g.beginPath();
  for (const line of waveformLines(peaks)) {
    g.moveTo(line.x, line.top);
    g.lineTo(line.x, line.bottom);
  }
  g.stroke();
}
