import type { OutputSettings } from "../state/snapshot";
import { type ColorEdit, colorEditOf, DEFAULT_ICON_SIZES, toggledIconSizes } from "./summaries";
import { Check, Disclosure, SelectField } from "./controls";
import type { ApplyChange } from "./apply_change";
import type { PanelModel } from "./visibility";

const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256];

interface ImageOptionsProps {
  options: NonNullable<PanelModel["imageOptions"]>;
  settings: OutputSettings;
  apply: ApplyChange;
  disabled: boolean;
}

export function ImageOptions({ options, settings, apply, disabled }: ImageOptionsProps) {
  const sizes = Array.isArray(settings.iconSizes) ? (settings.iconSizes as number[]) : DEFAULT_ICON_SIZES;
  const edit = colorEditOf(settings);
  const setEdit = (field: keyof ColorEdit, value: string | number) => apply({ colorEdit: { ...edit, [field]: value } });
  const summarySuffix = edit.mode === "transparent" ? " · make transparent" : edit.mode === "replace" ? " · replace color" : "";

  return (
    <section class="settings-section" aria-label="Image options">
      {options.webPreset && (
        <div class="web-preset">
          <button
            type="button"
            class="button button--quiet web-preset__button"
            disabled={disabled}
            onClick={() =>
              apply({ format: "webp", quality: 75, webpLossless: false, resizeMode: "width", width: 1600, preventUpscale: true })
            }
          >
            Optimize for website
          </button>
          <p class="note">
            WebP · quality 75 · maximum width 1600 px. Smaller images keep their original size. Review the preview and
            file-size estimate before exporting.
          </p>
          <Check
            label="Do not enlarge when resizing by width or height"
            checked={settings.preventUpscale === true}
            disabled={disabled}
            onChange={(on) => apply({ preventUpscale: on })}
          />
        </div>
      )}
      {options.losslessWebp && (
        <Check
          label="Lossless WebP"
          checked={settings.webpLossless === true}
          disabled={disabled}
          onChange={(on) => apply({ webpLossless: on })}
        />
      )}
      {options.avifNote && <p class="note">AVIF preserves transparency. Encoding may take longer than JPEG or WebP.</p>}
      {options.icon && (
        <Disclosure summary="Icon options" initiallyOpen>
          <fieldset class="size-grid" disabled={disabled}>
            <legend class="field__label">Embedded sizes</legend>
            {ICON_SIZES.map((size) => {
              const on = sizes.includes(size);
              return (
                <Check
                  key={size}
                  label={`${size}px`}
                  checked={on}
                  disabled={disabled || (on && sizes.length === 1)}
                  onChange={(checked) => apply({ iconSizes: toggledIconSizes(sizes, size, checked) })}
                />
              );
            })}
          </fieldset>
          <SelectField
            label="Icon fit"
            value={typeof settings.iconFit === "string" ? settings.iconFit : "contain"}
            disabled={disabled}
            choices={[
              { value: "contain", label: "Fit inside · preserve transparency" },
              { value: "cover", label: "Crop to fill" },
            ]}
            onChange={(value) => apply({ iconFit: value })}
          />
          <p class="note">One ICO file contains each selected resolution as a PNG image, for modern favicons and Windows icons.</p>
        </Disclosure>
      )}
      <Disclosure summary={`Color edit${summarySuffix}`}>
        <SelectField
          label="Color operation"
          value={edit.mode}
          disabled={disabled}
          choices={[
            { value: "none", label: "Keep original colors" },
            { value: "transparent", label: "Make a color transparent" },
            { value: "replace", label: "Replace a color" },
          ]}
          onChange={(value) => setEdit("mode", value)}
        />
        {edit.mode !== "none" && (
          <>
            <ColorField label="Match color" value={edit.source} disabled={disabled} onChange={(v) => setEdit("source", v)} />
            {edit.mode === "replace" && (
              <ColorField
                label="Replacement color"
                value={edit.replacement}
                disabled={disabled}
                onChange={(v) => setEdit("replacement", v)}
              />
            )}
            <Slider label="Tolerance · " value={edit.tolerance} disabled={disabled} onValue={(v) => setEdit("tolerance", v)} />
            <Slider label="Edge softness · " value={edit.feather} disabled={disabled} onValue={(v) => setEdit("feather", v)} />
            <p class="note">
              Matches pixels throughout the source image, before overlays. PNG, WebP, AVIF and ICO retain transparency;
              JPEG fills transparent pixels with white.
            </p>
          </>
        )}
      </Disclosure>
    </section>
  );
}

function ColorField({ label, value, disabled, onChange }: { label: string; value: string; disabled: boolean; onChange: (v: string) => void }) {
  return (
    <label class="field field--inline">
      <span class="field__label">{label}</span>
      <input type="color" class="color-input" value={value} disabled={disabled} onInput={(e) => onChange((e.currentTarget as HTMLInputElement).value)} />
    </label>
  );
}

function Slider({ label, value, disabled, onValue }: { label: string; value: number; disabled: boolean; onValue: (v: number) => void }) {
  return (
    <label class="field">
      <span class="field__label">
        {label}
        {value}%
      </span>
      <input
        type="range"
        class="range"
        min={0}
        max={100}
        step={1}
        value={value}
        disabled={disabled}
        onInput={(e) => onValue((e.currentTarget as HTMLInputElement).valueAsNumber)}
      />
    </label>
  );
}
