import "./TrimEditor.css";
import type { ComponentChildren } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { useTypedText } from "../../settings/typed_text";
import type { Item } from "../../state/snapshot";
import { drawWaveform, useTrimContext } from "./trim_context";
import {
  DEFAULT_VIEWPORT,
  MAX_ZOOM,
  MIN_ZOOM,
  TIMELINE_INSET,
  type ContextState,
  type TrimHandle,
  type ZoomView,
  clampTrimValue,
  contextNote,
  fieldText,
  fitView,
  handleRange,
  handleValueText,
  holdZoom,
  leftEdgeFor,
  roundHundredths,
  rulerLabels,
  selectionAnchor,
  timeAtOffset,
  timeFraction,
  timelineWidth,
  trimRange,
  trimSummary,
  valueAfterKey,
  visibleWindow,
  zoomIn,
  zoomLabel,
  zoomOut,
} from "./trim_rules";

export interface TrimChange {
  start?: number;
  end?: number;
}

export interface TrimEditorProps {
  item: Item;
  disabled: boolean;
  /** A new start or end for the item; the caller sends it to the core. */
  onChange: (change: TrimChange) => void;
  /** Drawn under the timeline instead of the source's frames or waveform (a timeline of several clips). */
  strip?: ComponentChildren;
}

/** Pixels a pressed handle must travel before it is dragged. */
const DRAG_THRESHOLD = 5;
/** Holding a handle still this long zooms in around it. */
const HOLD_MS = 550;

/**
 * The trim editor: a zoomable timeline with the kept part between two
 * handles, the source's frames or waveform under it, and the two values as
 * number fields. Zoom, scroll and the source strip belong to one item: another
 * item starts afresh.
 */
export function TrimEditor(props: TrimEditorProps) {
  return <TrimEditorView key={props.item.id} {...props} />;
}

/** A handle held down by a pointer. */
interface Press {
  handle: TrimHandle;
  pointerId: number;
  x0: number;
  y0: number;
  dragging: boolean;
  hold: ReturnType<typeof setTimeout> | null;
  /** The value last sent while dragging, so unchanged positions send nothing. */
  sent: number | null;
}

function TrimEditorView({ item, disabled, onChange, strip }: TrimEditorProps) {
  const headingId = useId();
  const range = trimRange(item);
  const duration = range.duration;
  const [viewport, setViewport] = useState(DEFAULT_VIEWPORT);
  const [zoom, setZoom] = useState(MIN_ZOOM);
  const [scroll, setScroll] = useState(0);
  const viewportRef = useRef<HTMLDivElement>(null);
  const laneRef = useRef<HTMLDivElement>(null);
  const handleRefs = { start: useRef<HTMLButtonElement>(null), end: useRef<HTMLButtonElement>(null) };
  const pendingScroll = useRef<number | null>(null);
  const press = useRef<Press | null>(null);
  /** A key moved this handle: bring it into view once it has moved. */
  const followKey = useRef<TrimHandle | null>(null);

  const left = leftEdgeFor(scroll, viewport, zoom, duration);
  const shown = visibleWindow(left, zoom, duration);
  const context = useTrimContext(item.id, shown, strip === undefined);

  // Timers and pointer handlers outlive the render that made them.
  const latest = useRef({ range, zoom, viewport, disabled, onChange });
  latest.current = { range, zoom, viewport, disabled, onChange };

  useLayoutEffect(() => {
    const element = viewportRef.current;
    if (element === null) return;
    const measure = () => {
      if (element.clientWidth > 0) setViewport(element.clientWidth);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // A zoom change widens the timeline first; the scroll position that keeps
  // the anchor in place can only be set once it is that wide.
  useLayoutEffect(() => {
    const element = viewportRef.current;
    if (element === null || pendingScroll.current === null) return;
    element.scrollLeft = pendingScroll.current;
    pendingScroll.current = null;
  }, [zoom, scroll]);

  useEffect(() => () => endPress(), []);

  const applyView = (view: ZoomView | null) => {
    if (view === null) return;
    pendingScroll.current = view.scroll;
    setZoom(view.zoom);
    setScroll(view.scroll);
  };

  /** Sends a handle's new value; false when it is the value it already has. */
  const send = (handle: TrimHandle, value: number): boolean => {
    const current = latest.current.range;
    if (value === (handle === "start" ? current.start : current.end)) return false;
    latest.current.onChange(handle === "start" ? { start: value } : { end: value });
    return true;
  };

  const onKeyDown = (handle: TrimHandle, event: KeyboardEvent) => {
    if (disabled || event.altKey || event.ctrlKey || event.metaKey) return;
    const value = valueAfterKey(handle, event, range, shown.to - shown.from);
    if (value === null) return;
    event.preventDefault();
    if (send(handle, value)) followKey.current = handle;
  };

  useLayoutEffect(() => {
    const handle = followKey.current;
    if (handle === null) return;
    followKey.current = null;
    const element = handleRefs[handle].current;
    if (element !== null && document.activeElement === element) element.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [range.start, range.end]);

  function endPress() {
    const current = press.current;
    if (current === null) return;
    press.current = null;
    if (current.hold !== null) clearTimeout(current.hold);
    const element = handleRefs[current.handle].current;
    if (element?.hasPointerCapture(current.pointerId)) element.releasePointerCapture(current.pointerId);
  }

  const holdStill = () => {
    const current = press.current;
    const element = viewportRef.current;
    if (current === null || current.dragging || element === null) return;
    current.hold = null;
    const state = latest.current;
    const time = current.handle === "start" ? state.range.start : state.range.end;
    // The handle's time stays where it is on screen, under the pointer.
    const x = TIMELINE_INSET + (time / state.range.duration) * timelineWidth(state.viewport, state.zoom) - element.scrollLeft;
    applyView(holdZoom(state.zoom, { time, x }, state.viewport, state.range.duration));
  };

  const onPointerDown = (handle: TrimHandle, event: PointerEvent) => {
    if (event.button !== 0 || disabled) return;
    const element = event.currentTarget as HTMLButtonElement;
    event.preventDefault();
    endPress();
    element.focus();
    element.setPointerCapture(event.pointerId);
    press.current = {
      handle,
      pointerId: event.pointerId,
      x0: event.clientX,
      y0: event.clientY,
      dragging: false,
      hold: setTimeout(holdStill, HOLD_MS),
      sent: null,
    };
  };

  const onPointerMove = (event: PointerEvent) => {
    const current = press.current;
    if (current === null || event.pointerId !== current.pointerId) return;
    if (!current.dragging) {
      if (Math.hypot(event.clientX - current.x0, event.clientY - current.y0) <= DRAG_THRESHOLD) return;
      current.dragging = true;
      if (current.hold !== null) clearTimeout(current.hold);
      current.hold = null;
    }
    const lane = laneRef.current;
    const state = latest.current;
    if (lane === null || state.disabled) return;
    const box = lane.getBoundingClientRect();
    const { start, end, duration: d } = state.range;
    const value = clampTrimValue(current.handle, timeAtOffset(event.clientX - box.left, box.width, d), start, end, d);
    if (value === current.sent) return;
    current.sent = value;
    send(current.handle, value);
  };

  const onPointerEnd = (event: PointerEvent) => {
    if (press.current !== null && event.pointerId === press.current.pointerId) endPress();
  };

  const onScroll = (event: Event) => setScroll((event.currentTarget as HTMLElement).scrollLeft);

  const anchor = selectionAnchor(range, viewport);
  const width = timelineWidth(viewport, zoom);
  const percent = (time: number) => `${timeFraction(time, duration) * 100}%`;

  const handleButton = (handle: TrimHandle) => {
    const value = handle === "start" ? range.start : range.end;
    const limits = handleRange(handle, range.start, range.end, duration);
    return (
      <button
        ref={handleRefs[handle]}
        type="button"
        role="slider"
        class={`trim__handle trim__handle--${handle}`}
        style={{ left: percent(value) }}
        aria-label={handle === "start" ? "Trim start" : "Trim end"}
        aria-orientation="horizontal"
        aria-valuemin={roundHundredths(limits.min)}
        aria-valuemax={roundHundredths(limits.max)}
        aria-valuenow={roundHundredths(value)}
        aria-valuetext={handleValueText(value)}
        disabled={disabled}
        onKeyDown={(event) => onKeyDown(handle, event)}
        onPointerDown={(event) => onPointerDown(handle, event)}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
        onLostPointerCapture={onPointerEnd}
      >
        <span class="trim__grip" aria-hidden="true" />
      </button>
    );
  };

  return (
    <section class="trim" aria-labelledby={headingId}>
      <div class="trim__head">
        <div>
          <h3 class="trim__heading" id={headingId}>
            Keep the good part.
          </h3>
          <p class="trim__summary">{trimSummary(range)}</p>
        </div>
        <div class="trim__zoom">
          <button
            type="button"
            class="icon-button trim__zoom-step"
            aria-label="Zoom out trim timeline"
            title="Zoom out trim timeline"
            disabled={zoom <= MIN_ZOOM}
            onClick={() => applyView(zoomOut(zoom, anchor, viewport, duration))}
          >
            −
          </button>
          <span class="trim__zoom-factor">{zoomLabel(zoom)}</span>
          <button
            type="button"
            class="icon-button trim__zoom-step"
            aria-label="Zoom in trim timeline"
            title="Zoom in trim timeline"
            disabled={zoom >= MAX_ZOOM}
            onClick={() => applyView(zoomIn(zoom, anchor, viewport, duration))}
          >
            +
          </button>
          <button type="button" class="button button--text" disabled={zoom <= MIN_ZOOM} onClick={() => applyView(fitView())}>
            Fit entire clip
          </button>
        </div>
      </div>

      <div class="trim__viewport" ref={viewportRef} onScroll={onScroll}>
        <div class="trim__track" style={{ width: `${width + 2 * TIMELINE_INSET}px` }}>
          <div class="trim__ruler" aria-hidden="true">
            {rulerLabels(duration).map((label, i) => (
              <span key={i} class="trim__tick" style={{ left: `${(i / 8) * 100}%` }}>
                {label}
              </span>
            ))}
          </div>
          <div class="trim__lane" ref={laneRef}>
            {strip ?? <ContextStrip state={context} duration={duration} />}
            <div class="trim__excluded" style={{ left: 0, width: percent(range.start) }} />
            <div class="trim__excluded" style={{ left: percent(range.end), right: 0 }} />
            <div class="trim__selection" style={{ left: percent(range.start), width: `${(timeFraction(range.end, duration) - timeFraction(range.start, duration)) * 100}%` }} />
            <div class="trim__playhead" style={{ left: percent(item.cursor) }} />
            {handleButton("start")}
            {handleButton("end")}
          </div>
        </div>
      </div>

      <div class="trim__notes">
        {strip === undefined && (
          <p class="note trim__context-note" title={context.error ?? undefined}>
            {contextNote(context)}
          </p>
        )}
        <p class="note">Drag either handle · hold to zoom · scroll horizontally</p>
      </div>

      <div class="trim__fields">
        <SecondsField
          label="Start · seconds"
          value={range.start}
          {...handleRange("start", range.start, range.end, duration)}
          disabled={disabled}
          onNumber={(typed) => {
            const value = clampTrimValue("start", typed, range.start, range.end, duration);
            send("start", value);
            return value;
          }}
        />
        <SecondsField
          label="End · seconds"
          value={range.end}
          {...handleRange("end", range.start, range.end, duration)}
          disabled={disabled}
          onNumber={(typed) => {
            const value = clampTrimValue("end", typed, range.start, range.end, duration);
            send("end", value);
            return value;
          }}
        />
      </div>
    </section>
  );
}

/** The source's frames or waveform, over the stretch of the timeline they cover. */
function ContextStrip({ state, duration }: { state: ContextState; duration: number }) {
  const context = state.context;
  if (context === null) return null;
  const place = {
    left: `${timeFraction(context.from, duration) * 100}%`,
    width: `${(timeFraction(context.to, duration) - timeFraction(context.from, duration)) * 100}%`,
  };
  return (
    <div class="trim__strip" style={place} aria-hidden="true">
      {context.kind === "thumbnails" ? (
        <img class="trim__strip-picture" src={context.url} alt="" draggable={false} />
      ) : (
        <Waveform peaks={context.peaks} />
      )}
    </div>
  );
}

function Waveform({ peaks }: { peaks: number[] }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    if (canvas.current !== null) drawWaveform(canvas.current, peaks);
  }, [peaks]);
  return <canvas ref={canvas} class="trim__strip-picture" width={128} height={60} />;
}

interface SecondsFieldProps {
  label: string;
  value: number;
  min: number;
  max: number;
  disabled: boolean;
  /** Applies a typed number; answers the value it became. */
  onNumber: (typed: number) => number;
}

/**
 * A seconds field. While it has the focus it keeps the text as typed, unless
 * the typed number had to change (rounded or out of range): then it shows the
 * value it became.
 */
function SecondsField({ label, value, min, max, disabled, onNumber }: SecondsFieldProps) {
  const id = useId();
  const [shown, keep, release] = useTypedText(fieldText(value));
  return (
    <div class="field">
      <label class="field__label" for={id}>
        {label}
      </label>
      <input
        id={id}
        class="input field__control"
        type="number"
        inputMode="decimal"
        min={min}
        max={max}
        step={0.01}
        value={shown}
        disabled={disabled}
        onInput={(event) => {
          const input = event.currentTarget as HTMLInputElement;
          const typed = input.valueAsNumber;
          if (!Number.isFinite(typed)) {
            keep(input.value);
            return;
          }
          const applied = onNumber(typed);
          if (applied === typed) {
            keep(input.value);
            return;
          }
          const text = fieldText(applied);
          input.value = text;
          keep(text);
        }}
        onBlur={release}
      />
    </div>
  );
}
