import type { Item, OutputSettings } from "../state/snapshot";
import { Check, Disclosure, NumberField, SelectField } from "./controls";
import type { ApplyChange } from "./apply_change";
import { commonSourceSize, gifFrameRate, sourceValueLabel } from "./summaries";

interface Props {
  items: Item[];
  apply: ApplyChange;
  disabled: boolean;
}

/** The "Advanced video" disclosure: the source facts and the video bitrate mode. */
export function AdvancedVideo({ items, apply, disabled }: Props) {
  const s = items[0]!.settings;
  const bitrateSummary = sourceValueLabel(items, "videoBitrate", " kb/s", 1000);
  const mode = typeof s.videoBitrateMode === "string" ? s.videoBitrateMode : "original";
  return (
    <Disclosure summary="Advanced video">
      <p class="note">
        Source bitrate: {bitrateSummary}. Source frame rate: {sourceValueLabel(items, "frameRate", " fps")}. Source
        dimensions: {commonSourceSize(items)} (Original).
      </p>
      <SelectField
        label="Video bitrate"
        name="Video bitrate mode"
        value={mode}
        disabled={disabled}
        choices={[
          { value: "original", label: bitrateSummary },
          { value: "quality", label: "From quality / compression slider" },
          { value: "custom", label: "Custom output bitrate" },
        ]}
        onChange={(value) => apply({ videoBitrateMode: value, videoBitrate: value === "custom" ? 1000000 : null })}
      />
      {mode === "custom" && (
        <NumberField
          label="Output video bitrate · kb/s"
          value={typeof s.videoBitrate === "number" ? s.videoBitrate / 1000 : 1000}
          min={40}
          max={20000}
          step={1}
          disabled={disabled}
          onNumber={(value) => apply({ videoBitrate: value * 1000 })}
        />
      )}
      <p class="note">
        Original uses the measured source bitrate as an encoding target. If unavailable or outside 40–20000 kb/s, the
        quality slider determines the target. Resize settings determine output dimensions. Native and layered video output
        currently uses 30 fps; source frame rate is shown for reference.
      </p>
    </Disclosure>
  );
}

/** The "Quality / compression" range. */
export function QualitySlider({ settings, hint, apply, disabled }: { settings: OutputSettings; hint: string; apply: ApplyChange; disabled: boolean }) {
  const quality = typeof settings.quality === "number" ? settings.quality : 75;
  return (
    <div class="quality">
      <label class="field">
        <span class="field__label">Quality / compression · {quality}</span>
        <input
          type="range"
          class="range"
          min={1}
          max={100}
          step={1}
          value={quality}
          aria-label="Quality / compression"
          disabled={disabled}
          onInput={(e) =>
            apply({ quality: (e.currentTarget as HTMLInputElement).valueAsNumber, videoBitrateMode: "quality", videoBitrate: null })
          }
        />
      </label>
      <div class="quality__ends" aria-hidden="true">
        <span>Smaller file</span>
        <span>Higher quality</span>
      </div>
      <p class="note">{hint}</p>
    </div>
  );
}

const GIF_COLORS = [2, 4, 8, 16, 32, 64, 128, 256];

export function GifOptions({ settings, apply, disabled }: { settings: OutputSettings; apply: ApplyChange; disabled: boolean }) {
  const loop = typeof settings.gifLoop === "string" ? settings.gifLoop : "forever";
  return (
    <section class="settings-section" aria-label="GIF options">
      <NumberField
        label="Frames per second"
        name="GIF frames per second"
        value={typeof settings.gifFps === "number" ? settings.gifFps : 10}
        min={1}
        max={30}
        step={1}
        disabled={disabled}
        onNumber={(value) => apply({ gifFps: value })}
      />
      <SelectField
        label="Colors"
        name="GIF colors"
        value={String(typeof settings.gifColors === "number" ? settings.gifColors : 256)}
        disabled={disabled}
        choices={GIF_COLORS.map((n) => ({ value: String(n), label: n <= 4 ? `${n} · grayscale` : String(n) }))}
        onChange={(value) => apply({ gifColors: Number(value) })}
      />
      <SelectField
        label="Looping"
        name="GIF looping"
        value={loop}
        disabled={disabled}
        choices={[
          { value: "forever", label: "Loop forever" },
          { value: "once", label: "Play once" },
          { value: "repeat", label: "Repeat a set number of times" },
        ]}
        onChange={(value) => apply({ gifLoop: value })}
      />
      {loop === "repeat" && (
        <NumberField
          label="Repeats after first play"
          name="GIF repeat count"
          value={typeof settings.gifRepeat === "number" ? settings.gifRepeat : 1}
          min={1}
          max={100}
          step={1}
          disabled={disabled}
          onNumber={(value) => apply({ gifRepeat: value })}
        />
      )}
      <Check
        label="Smooth color transitions (dithering)"
        name="GIF dithering"
        checked={settings.gifDither !== false}
        disabled={disabled}
        onChange={(on) => apply({ gifDither: on })}
      />
    </section>
  );
}

/** The GIF limits line; a typed frame rate that is not a whole number from 1 to 30 shows the allowed range. */
export function gifLimitsText(settings: OutputSettings): string {
  const fps = gifFrameRate(settings);
  const colors = typeof settings.gifColors === "number" ? settings.gifColors : 256;
  return `GIF has no audio. Up to 15 seconds, 640px wide, 960px high, ${fps ?? "1–30"} fps and ${colors} colors per frame. Up to 300 frames total.`;
}
