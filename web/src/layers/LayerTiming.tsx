// A layer's time span: a track showing the span, a slider per end that
// applies while moving, and number fields that apply when changed. Every
// value is kept inside the timeline and a hundredth of a second away from
// the other end.

import { useEffect, useId, useState } from "preact/hooks";
import { useTypedText } from "../settings/typed_text";
import { HANDLE_GAP as GAP, clampTrimValue, type TrimHandle } from "../editor/trim/trim_rules";

interface LayerTimingProps {
  start: number;
  end: number;
  duration: number;
  disabled?: boolean;
  onChange: (change: { start?: number; end?: number }) => void;
}

const twoDecimals = (seconds: number) => seconds.toFixed(2);

export function LayerTiming({ start: shownStart, end: shownEnd, duration, disabled, onChange }: LayerTimingProps) {
  // A value sent but not yet back from the core is shown meanwhile, so a
  // held arrow key keeps counting from where the slider is.
  const [pending, setPending] = useState<{ start?: number; end?: number }>({});
  const start = pending.start ?? shownStart;
  const end = pending.end ?? shownEnd;
  useEffect(() => {
    if (pending.start === shownStart || pending.end === shownEnd) {
      setPending({ start: pending.start === shownStart ? undefined : pending.start, end: pending.end === shownEnd ? undefined : pending.end });
    }
  }, [shownStart, shownEnd]);
  const span = duration > 0 ? duration : 1;
  const set = (handle: TrimHandle, value: number) => {
    const next = clampTrimValue(handle, value, start, end, duration);
    if (next === (handle === "start" ? start : end)) return;
    const change = handle === "start" ? { start: next } : { end: next };
    setPending({ ...pending, ...change });
    onChange(change);
  };
  const slider = (handle: TrimHandle) => {
    const value = handle === "start" ? start : end;
    return (
      <input type="range" class="layer-timing__slider" aria-label={handle === "start" ? "Layer start" : "Layer end"}
        min={0} max={duration} step={0.01} value={value} disabled={disabled}
        aria-valuemin={handle === "start" ? 0 : Number(twoDecimals(start + GAP))}
        aria-valuemax={handle === "start" ? Number(twoDecimals(end - GAP)) : duration}
        aria-valuetext={`${twoDecimals(value)} seconds`}
        onInput={(e) => {
          const input = e.currentTarget as HTMLInputElement;
          set(handle, input.valueAsNumber);
          // A slider pushed past the other end shows where its value stopped.
          input.value = String(clampTrimValue(handle, input.valueAsNumber, start, end, duration));
        }} />
    );
  };
  return (
    <div class="layer-timing">
      <div class="layer-timing__track" aria-hidden="true">
        <div class="layer-timing__span" style={{ left: `${(start / span) * 100}%`, width: `${(Math.max(0, end - start) / span) * 100}%` }} />
      </div>
      {slider("start")}
      {slider("end")}
      <div class="layer-timing__fields">
        <TimeField label="Start (s)" value={start} min={0} max={end - GAP} disabled={disabled} onValue={(v) => set("start", v)} />
        <TimeField label="End (s)" value={end} min={start + GAP} max={duration} disabled={disabled} onValue={(v) => set("end", v)} />
      </div>
    </div>
  );
}

// A seconds field that applies on change and then shows the value kept, with two decimals.
function TimeField({ label, value, min, max, disabled, onValue }: {
  label: string; value: number; min: number; max: number; disabled?: boolean; onValue: (value: number) => void;
}) {
  const id = useId();
  const [shown, keep, release] = useTypedText(twoDecimals(value));
  return (
    <div class="field">
      <label class="field__label" for={id}>{label}</label>
      <input id={id} class="input field__control" type="number" step={0.01} min={twoDecimals(min)} max={twoDecimals(max)}
        value={shown} disabled={disabled}
        onInput={(e) => keep((e.currentTarget as HTMLInputElement).value)}
        onChange={(e) => {
          onValue((e.currentTarget as HTMLInputElement).valueAsNumber);
          release();
        }}
        onBlur={release} />
    </div>
  );
}
