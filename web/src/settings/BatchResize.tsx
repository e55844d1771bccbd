import type { Item } from "../state/snapshot";
import { Check, Disclosure, NumberField, SelectField } from "./controls";
import type { ApplyChange } from "./apply_change";
import { outputSize } from "./summaries";

/** "Resize / crop selected files": one size for every file of the batch. */
export function BatchResize({ items, apply, disabled }: { items: Item[]; apply: ApplyChange; disabled: boolean }) {
  const first = items[0]!;
  const s = first.settings;
  const mode = typeof s.resizeMode === "string" ? s.resizeMode : "width";
  const size = outputSize(first);
  const bounds = { min: 2, step: 2, max: 7680 };
  return (
    <Disclosure summary="Resize / crop selected files">
      <SelectField
        label="Resize by"
        name="Batch resize by"
        value={mode}
        disabled={disabled}
        choices={[
          { value: "original", label: "Keep original · no resizing" },
          { value: "width", label: "Width · automatic height" },
          { value: "height", label: "Height · automatic width" },
          { value: "both", label: "Width and height" },
        ]}
        onChange={(value) => apply({ resizeMode: value, width: size.width, height: size.height })}
      />
      {(mode === "width" || mode === "both") && (
        <NumberField
          label="Width · pixels"
          name="Batch output width"
          value={typeof s.width === "number" ? s.width : size.width}
          {...bounds}
          disabled={disabled}
          onNumber={(value) => apply({ width: value })}
        />
      )}
      {(mode === "height" || mode === "both") && (
        <NumberField
          label="Height · pixels"
          name="Batch output height"
          value={typeof s.height === "number" ? s.height : size.height}
          {...bounds}
          disabled={disabled}
          onNumber={(value) => apply({ height: value })}
        />
      )}
      {mode === "both" && (
        <>
          <Check
            label="Lock aspect ratio · link width and height"
            name="Lock aspect ratio"
            checked={s.aspectLocked === true}
            disabled={disabled}
            onChange={(on) => apply({ aspectLocked: on })}
          />
          <SelectField
            label="Fit to dimensions"
            name="Batch fit to dimensions"
            value={typeof s.fit === "string" ? s.fit : "contain"}
            disabled={disabled}
            choices={[
              { value: "contain", label: "Fit inside · padding" },
              { value: "cover", label: "Crop to fill · centered" },
              { value: "fill", label: "Stretch" },
            ]}
            onChange={(value) => apply({ fit: value })}
          />
        </>
      )}
      <p class="note">Applies to the selected files. Automatic dimensions preserve each file’s proportions.</p>
    </Disclosure>
  );
}
