// Small form controls of the settings panel. Each shows a value from the
// snapshot and reports the user's choice; none keeps workspace state.

import type { ComponentChildren } from "preact";
import { useId } from "preact/hooks";
import { useTypedText } from "./typed_text";

export interface Choice {
  value: string;
  label: string;
  disabled?: boolean;
}

interface SelectFieldProps {
  label: string;
  /** Accessible name when it differs from the visible label. */
  name?: string;
  value: string;
  choices: Choice[];
  disabled?: boolean;
  onChange: (value: string) => void;
}

export function SelectField({ label, name, value, choices, disabled, onChange }: SelectFieldProps) {
  const id = useId();
  return (
    <div class="field">
      <label class="field__label" for={id}>
        {label}
      </label>
      <select
        id={id}
        class="select field__control"
        aria-label={name}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange((e.currentTarget as HTMLSelectElement).value)}
      >
        {choices.map((c) => (
          <option key={c.value} value={c.value} disabled={c.disabled}>
            {c.label}
          </option>
        ))}
      </select>
    </div>
  );
}

interface NumberFieldProps {
  label: string;
  name?: string;
  value: number;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  /** Called with each typed number, as typed; an empty or partial entry sends nothing. */
  onNumber: (value: number) => void;
  /** Beside the label, such as an info button. */
  aside?: ComponentChildren;
  /** Under the field, such as its help text. */
  children?: ComponentChildren;
}

/** A number field that keeps the text being typed while it has the focus. */
export function NumberField({ label, name, value, min, max, step, disabled, onNumber, aside, children }: NumberFieldProps) {
  const id = useId();
  const [shown, keep, release] = useTypedText(String(value));
  const labelElement = (
    <label class="field__label" for={id}>
      {label}
    </label>
  );
  return (
    <div class="field">
      {aside === undefined ? (
        labelElement
      ) : (
        <div class="field__label-row">
          {labelElement}
          {aside}
        </div>
      )}
      <input
        id={id}
        class="input field__control"
        type="number"
        aria-label={name}
        value={shown}
        min={min}
        max={max}
        step={step}
        disabled={disabled}
        onInput={(e) => {
          const input = e.currentTarget as HTMLInputElement;
          keep(input.value);
          const n = input.valueAsNumber;
          if (Number.isFinite(n)) onNumber(n);
        }}
        onBlur={release}
      />
      {children}
    </div>
  );
}

interface CheckProps {
  label: string;
  name?: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
}

export function Check({ label, name, checked, disabled, onChange }: CheckProps) {
  return (
    <label class="check">
      <input
        type="checkbox"
        aria-label={name}
        checked={checked}
        disabled={disabled}
        onChange={(e) => onChange((e.currentTarget as HTMLInputElement).checked)}
      />
      <span>{label}</span>
    </label>
  );
}

interface DisclosureProps {
  summary: ComponentChildren;
  /** Open when first shown. */
  initiallyOpen?: boolean;
  label?: string;
  children: ComponentChildren;
}

export function Disclosure({ summary, initiallyOpen, label, children }: DisclosureProps) {
  return (
    <details class="disclosure" open={initiallyOpen} aria-label={label}>
      <summary class="disclosure__summary">{summary}</summary>
      <div class="disclosure__body">{children}</div>
    </details>
  );
}

export function Note({ children }: { children: ComponentChildren }) {
  return <p class="note">{children}</p>;
}
