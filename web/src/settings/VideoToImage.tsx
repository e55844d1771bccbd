import type { Item } from "../state/snapshot";
import { NumberField, SelectField } from "./controls";
import { exportTimeText, sequenceFrameCount } from "./summaries";
import type { ApplyChange } from "./apply_change";

/** Frame or sequence choice for videos exported to an image format. */
export function VideoToImage({ items, apply, disabled }: { items: Item[]; apply: ApplyChange; disabled: boolean }) {
  const first = items[0]!;
  const s = first.settings;
  const format = String(s.format ?? "");
  const mode = typeof s.imageMode === "string" ? s.imageMode : "single";
  const position = typeof s.framePosition === "string" ? s.framePosition : "preview";
  const start = typeof s.start === "number" ? s.start : 0;
  const exportTime = exportTimeText(items);
  const allRates = items.every((item) => item.frameRate !== undefined && item.frameRate > 0);

  const choosePosition = (value: string) => {
    const time = first.cursor ?? start;
    apply({ framePosition: value, frameTime: time, frameNumber: Math.floor(time * (first.frameRate ?? 1) + 0.5) });
  };

  const count = sequenceFrameCount(first);
  return (
    <section class="settings-section" aria-labelledby="video-to-image-heading">
      <h3 class="settings-section__heading" id="video-to-image-heading">
        Video to image
      </h3>
      <SelectField
        label="Export mode"
        name="Video to image mode"
        value={mode}
        disabled={disabled}
        choices={[
          { value: "single", label: "Single frame" },
          { value: "sequence", label: "Image sequence · ZIP", disabled: format === "ico" },
        ]}
        onChange={(value) => apply({ imageMode: value })}
      />
      {mode === "sequence" ? (
        <>
          <NumberField
            label="Images per second"
            value={typeof s.sequenceFps === "number" ? s.sequenceFps : 1}
            min={0.1}
            max={30}
            step={0.1}
            disabled={disabled}
            onNumber={(value) => apply({ sequenceFps: value })}
          />
          <p class="note">
            {count === null ? "Invalid" : count} frames{" "}
            {items.length > 1 ? "for the first selected file; each file uses its own trim" : "from the selected trim"} · up to
            60 frames / 100 MB. Saved as a ZIP containing timestamped {format.toUpperCase()} files. Preview shows one
            representative frame.
          </p>
        </>
      ) : (
        <>
          <SelectField
            label="Export frame at"
            value={position}
            disabled={disabled}
            choices={[
              { value: "preview", label: `Current preview position · ${exportTime}` },
              { value: "time", label: "Specific time" },
              { value: "number", label: "Frame number · estimated from source fps", disabled: !allRates },
            ]}
            onChange={choosePosition}
          />
          {position === "time" && (
            <NumberField
              label="Frame time · seconds"
              value={typeof s.frameTime === "number" ? s.frameTime : (first.cursor ?? start)}
              min={0}
              max={first.duration - 0.01}
              step={0.01}
              disabled={disabled}
              onNumber={(value) => apply({ frameTime: value })}
            />
          )}
          {position === "number" && (
            <>
              <NumberField
                label="Frame number · zero based"
                value={typeof s.frameNumber === "number" ? s.frameNumber : 0}
                min={0}
                step={1}
                disabled={disabled}
                onNumber={(value) => apply({ frameNumber: value })}
              />
              <p class="note">Frame numbers use average source fps; use time for variable-frame-rate media.</p>
            </>
          )}
          <p class="note">
            Export timestamp: <strong>{exportTime}</strong>. Scrubbing the preview selects Current preview position.
          </p>
        </>
      )}
    </section>
  );
}
