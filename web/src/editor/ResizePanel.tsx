import { Check, NumberField, SelectField } from "../settings/controls";
import type { ApplyChange } from "../settings/apply_change";
import type { Item } from "../state/snapshot";
import { resizeBounds, resizeFieldValues, resizeModeOf, resizeNote, resizeStart } from "./editor_rules";

const MODES = [
  { value: "original", label: "Keep original · no resizing" },
  { value: "width", label: "Width · automatic height" },
  { value: "height", label: "Height · automatic width" },
  { value: "both", label: "Width and height" },
];

const FITS = [
  { value: "contain", label: "Fit inside · preserve the whole image" },
  { value: "cover", label: "Crop to fill · centered" },
  { value: "fill", label: "Stretch · change proportions" },
];

/** The Resize tool: the output size of this one file and how the picture fills it. */
export function ResizePanel({ item, exporting, apply }: { item: Item; exporting: boolean; apply: ApplyChange }) {
  const settings = item.settings;
  if (settings.format === "ico") {
    return (
      <div class="tool-panel">
        <p class="tool-panel__text">
          Choose the embedded icon sizes in Icon options. Each size is rendered as a square, keeping or cropping the image to fit.
        </p>
      </div>
    );
  }
  const mode = resizeModeOf(item);
  const fit = typeof settings.fit === "string" ? settings.fit : "contain";
  const bounds = resizeBounds(item);
  const values = resizeFieldValues(item);
  // Without a picture there is nothing to size.
  const disabled = exporting || item.width <= 0;

  return (
    <div class="tool-panel">
      <p class="tool-panel__text">
        <strong>Size and crop.</strong>
      </p>
      <SelectField
        label="Resize by"
        value={mode}
        choices={MODES}
        disabled={disabled}
        onChange={(value) => apply({ resizeMode: value, ...resizeStart(item) })}
      />
      {(mode === "width" || mode === "both" || mode === "height") && (
        <div class="tool-panel__pair">
          {mode !== "height" && (
            <NumberField
              label="Output width · pixels"
              value={values.width}
              {...bounds.width}
              disabled={disabled}
              onNumber={(width) => apply({ width })}
            />
          )}
          {mode !== "width" && (
            <NumberField
              label="Output height · pixels"
              value={values.height}
              {...bounds.height}
              disabled={disabled}
              onNumber={(height) => apply({ height })}
            />
          )}
        </div>
      )}
      {mode === "both" && (
        <>
          <Check
            label="Lock aspect ratio · link width and height"
            name="Lock aspect ratio"
            checked={settings.aspectLocked === true}
            disabled={exporting}
            onChange={(aspectLocked) => apply({ aspectLocked })}
          />
          <SelectField label="Fit to dimensions" value={fit} choices={FITS} disabled={exporting} onChange={(value) => apply({ fit: value })} />
        </>
      )}
      <p class="note">{resizeNote(mode, fit)}</p>
    </div>
  );
}
