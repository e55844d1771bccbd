import { useId } from "preact/hooks";
import { LockIcon, UnlockIcon } from "../icons/icons";
import { NumberField, SelectField } from "../settings/controls";
import type { JoinedEditor, JoinedPreset } from "../state/snapshot";
import { intents } from "../state/workspace_client";

const METHODS = [
  { value: "auto", label: "Automatic canvas" },
  { value: "fit", label: "Scale to fit (pad)" },
  { value: "fill", label: "Scale to fill (crop)" },
  { value: "height", label: "Scale to height" },
  { value: "width", label: "Scale to width" },
  { value: "stretch", label: "Stretch" },
];

/** Whole numbers of at least 2 are sent; anything else waits for more typing. */
function sendDimension(axis: "width" | "height", value: number) {
  if (Number.isInteger(value) && value >= 2) void intents.setJoinedDimension(axis, value);
}

function DimensionRow({ axis, editor, disabled }: { axis: "width" | "height"; editor: JoinedEditor; disabled: boolean }) {
  const Axis = axis === "width" ? "Width" : "Height";
  const presets: JoinedPreset[] = axis === "width" ? editor.widthPresets : editor.heightPresets;
  const presetsId = useId();
  return (
    <div class="joined-dimensions__row">
      <NumberField
        label={`${Axis} · px`}
        name={`Joined output ${axis}`}
        value={axis === "width" ? editor.width : editor.height}
        min={2}
        max={axis === "width" ? editor.limits.width : editor.limits.height}
        step={editor.step}
        disabled={disabled}
        onNumber={(value) => sendDimension(axis, value)}
      />
      <select
        id={presetsId}
        class="select joined-dimensions__presets"
        aria-label={`${Axis} presets`}
        title={`${Axis} presets`}
        value=""
        disabled={disabled}
        onChange={(event) => {
          const select = event.currentTarget as HTMLSelectElement;
          const value = Number(select.value);
          select.value = "";
          if (Number.isFinite(value)) sendDimension(axis, value);
        }}
      >
        <option value="" disabled>
          {Axis} presets
        </option>
        {presets.map((preset, index) => (
          <option key={index} value={String(preset.value)} disabled={preset.disabled}>
            {preset.label}
          </option>
        ))}
      </select>
    </div>
  );
}

/** The joined output's canvas: resize method, width and height with presets, and the aspect lock. */
export function JoinedDimensions({ editor, disabled }: { editor: JoinedEditor; disabled: boolean }) {
  return (
    <div class="joined-dimensions">
      <SelectField
        label="Resize method"
        value={editor.mode ?? "auto"}
        choices={METHODS}
        disabled={disabled}
        onChange={(value) => void intents.setJoinedResizeMode(value === "auto" ? null : value)}
      />
      <DimensionRow axis="width" editor={editor} disabled={disabled} />
      <button
        type="button"
        class="icon-button joined-dimensions__lock"
        aria-label="Lock aspect ratio"
        aria-pressed={editor.locked ? "true" : "false"}
        title={editor.locked ? "Unlock aspect ratio" : "Lock aspect ratio"}
        disabled={disabled}
        onClick={() => void intents.toggleJoinedLock()}
      >
        {editor.locked ? <LockIcon /> : <UnlockIcon />}
      </button>
      <DimensionRow axis="height" editor={editor} disabled={disabled} />
      {editor.canvasError !== undefined ? (
        <p class="joined-alert" role="alert">
          {editor.canvasError}
        </p>
      ) : (
        editor.canvasText !== undefined && <p class="note">{editor.canvasText}</p>
      )}
    </div>
  );
}
