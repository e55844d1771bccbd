// The joined output's part of "Export Settings": the batch export choice,
// the combined frame rate, the limit and canvas lines, and in joined mode the
// joined output panel in place of the per-file one.
import { useId } from "preact/hooks";
import { NumberField, SelectField } from "../settings/controls";
import type { JoinedState } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { JoinedDimensions } from "./JoinedDimensions";
import "./Joined.css";

interface WholeFieldProps {
  label: string;
  name?: string;
  value: number;
  max: number;
  disabled: boolean;
  /** Called only with whole numbers from 1 to `max`; the field shows the stored value again on leaving. */
  onWhole: (value: number) => void;
}

function WholeField({ label, name, value, max, disabled, onWhole }: WholeFieldProps) {
  return (
    <NumberField
      label={label}
      name={name}
      value={value}
      min={1}
      max={max}
      step={1}
      disabled={disabled}
      onNumber={(typed) => {
        if (Number.isInteger(typed) && typed >= 1 && typed <= max) onWhole(typed);
      }}
    />
  );
}

/** "Batch export": each enabled file on its own, or all of them joined in queue order. */
export function BatchExport({ joined, disabled }: { joined: JoinedState; disabled: boolean }) {
  const name = useId();
  const join = joined.mode !== null;
  return (
    <fieldset class="batch-export" disabled={disabled}>
      <legend class="field__label">Batch export</legend>
      <label class="radio">
        <input type="radio" name={name} checked={!join} onChange={() => void intents.setBatchExport(false)} />
        <span>Individual files</span>
      </label>
      <label class="radio">
        <input type="radio" name={name} checked={join} onChange={() => void intents.setBatchExport(true)} />
        <span>Join into one file</span>
      </label>
      <p class="note">Joined files follow the queue order.</p>
    </fieldset>
  );
}

/** "Frames per second" of combined images as video: whole numbers 1–30. */
export function CombinedFps({ fps, disabled }: { fps: number; disabled: boolean }) {
  return <WholeField label="Frames per second" value={fps} max={30} disabled={disabled} onWhole={(value) => void intents.setCombinedFps(value)} />;
}

/** The over-limit and canvas error lines. */
export function JoinedAlerts({ joined }: { joined: JoinedState }) {
  return (
    <>
      {joined.overLimitText !== undefined && (
        <p class="joined-alert" role="alert">
          {joined.overLimitText}
        </p>
      )}
      {joined.mode === "combined" && joined.canvasError !== undefined && (
        <p class="joined-alert" role="alert">
          {joined.canvasError}
        </p>
      )}
    </>
  );
}

function GifFields({ joined, disabled }: { joined: JoinedState; disabled: boolean }) {
  const gif = joined.gif;
  return (
    <>
      <WholeField
        label="Frames per second"
        name="GIF frames per second"
        value={gif.gifFps}
        max={30}
        disabled={disabled}
        onWhole={(value) => void intents.setJoinedGif({ gifFps: value })}
      />
      <SelectField
        label="Colors"
        name="GIF colors"
        value={String(gif.gifColors)}
        choices={[256, 128, 64, 32, 16, 8, 4, 2].map((n) => ({ value: String(n), label: String(n) }))}
        disabled={disabled}
        onChange={(value) => void intents.setJoinedGif({ gifColors: Number(value) })}
      />
      <SelectField
        label="Looping"
        name="GIF looping"
        value={gif.gifLoop}
        choices={[
          { value: "forever", label: "Loop forever" },
          { value: "once", label: "Play once" },
          { value: "repeat", label: "Repeat a set number of times" },
        ]}
        disabled={disabled}
        onChange={(value) => void intents.setJoinedGif({ gifLoop: value })}
      />
      {gif.gifLoop === "repeat" && (
        <WholeField
          label="Repeat count"
          name="GIF repeat count"
          value={gif.gifRepeat}
          max={100}
          disabled={disabled}
          onWhole={(value) => void intents.setJoinedGif({ gifRepeat: value })}
        />
      )}
      <p class="note">GIF has no audio. Up to 15 seconds and 300 frames.</p>
    </>
  );
}

/** The joined output panel: output type, the files line, canvas, GIF options, hints and progress. */
export function JoinedOutputPanel({
  joined,
  disabled,
  exporting,
  progress,
}: {
  joined: JoinedState;
  disabled: boolean;
  exporting: boolean;
  progress: number;
}) {
  const visual = ["mp4", "webm", "gif"].includes(joined.format);
  return (
    <div class="joined-output">
      <SelectField
        label="Output type"
        value={joined.format}
        choices={joined.formats}
        disabled={disabled || joined.formats.length < 2}
        onChange={(format) => void intents.setJoinedFormat(format)}
      />
      <p class="note">
        {joined.files} files in queue order · {joined.durationText}
      </p>
      {visual && joined.editor !== undefined && (
        <section class="joined-output__resize" aria-label="Joined output resize">
          <JoinedDimensions editor={joined.editor} disabled={disabled} />
        </section>
      )}
      {joined.format === "gif" && <GifFields joined={joined} disabled={disabled} />}
      {joined.hints.map((hint) => (
        <p key={hint} class="note">
          {hint}
        </p>
      ))}
      <p class="note">
        Uses each file’s trim, mute and applicable layers. Up to {joined.limit} seconds total.
      </p>
      {exporting && (
        <progress class="joined-output__progress" aria-label="Join progress" max={1} value={progress} />
      )}
    </div>
  );
}
