import { useId } from "preact/hooks";
import { Check } from "../settings/controls";
import type { ApplyChange } from "../settings/apply_change";
import type { Item } from "../state/snapshot";
import { type Background, backgroundOf, transparencyAllowed } from "./editor_rules";

interface BackgroundFieldsProps {
  value: Background;
  /** Offer "Transparent background" (the output can keep transparent areas). */
  allowTransparency: boolean;
  disabled: boolean;
  onChange: (background: Background) => void;
}

/**
 * The canvas fill behind padding and transparent areas. Ticking transparency
 * keeps the colour; picking a colour turns transparency off.
 */
export function BackgroundFields({ value, allowTransparency, disabled, onChange }: BackgroundFieldsProps) {
  const colorId = useId();
  return (
    <fieldset class="background-fields" disabled={disabled}>
      <legend class="note">Applies to canvas padding and transparent areas, not to colors in the source.</legend>
      {allowTransparency && (
        <Check
          label="Transparent background"
          checked={value.transparent}
          disabled={disabled}
          onChange={(transparent) => onChange({ color: value.color, transparent })}
        />
      )}
      <div class="field field--inline">
        <label class="field__label" for={colorId}>
          Background color
        </label>
        <input
          id={colorId}
          class="color-input"
          type="color"
          value={value.color}
          disabled={disabled || (allowTransparency && value.transparent)}
          onChange={(event) => onChange({ color: (event.currentTarget as HTMLInputElement).value, transparent: false })}
        />
      </div>
    </fieldset>
  );
}

/** The Background tool of the File Editor, bound to the item's `outputBackground`. */
export function BackgroundPanel({ item, busy, apply }: { item: Item; busy: boolean; apply: ApplyChange }) {
  return (
    <div class="tool-panel">
      <BackgroundFields
        value={backgroundOf(item)}
        allowTransparency={transparencyAllowed(String(item.settings.format ?? ""))}
        disabled={busy}
        onChange={(outputBackground) => apply({ outputBackground })}
      />
    </div>
  );
}
