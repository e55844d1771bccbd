import "./ImageDuration.css";
import { useId, useState } from "preact/hooks";
import { SettingDialog } from "../dialog/SettingDialog";
import type { Item } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { DURATION_LIMITS, durationButtonName, durationText, durationToSave, imageDuration } from "./editor_rules";

interface ButtonProps {
  item: Item;
  /** The workspace's default image duration. */
  defaultSeconds: number;
  disabled: boolean;
  onOpen: (item: Item) => void;
}

/** The image clip's duration in its details row; opens the "Image duration" dialog. */
export function ImageDurationButton({ item, defaultSeconds, disabled, onOpen }: ButtonProps) {
  const seconds = imageDuration(item, defaultSeconds);
  return (
    <button
      type="button"
      class="duration-button"
      title="Edit image duration"
      aria-label={durationButtonName(item.name, seconds)}
      aria-haspopup="dialog"
      disabled={disabled}
      onClick={() => onOpen(item)}
    >
      {durationText(seconds)}
    </button>
  );
}

interface DialogProps {
  item: Item;
  defaultSeconds: number;
  busy: boolean;
  onClose: () => void;
}

/** How long one still image plays as video, or the batch default taken from it. */
export function ImageDurationDialog({ item, defaultSeconds, busy, onClose }: DialogProps) {
  const fieldId = useId();
  const [typed, setTyped] = useState(() => imageDuration(item, defaultSeconds).toFixed(2));
  const [makeDefault, setMakeDefault] = useState(false);

  const useDefault =
    item.sequenceSeconds === undefined ? undefined : (
      <button
        type="button"
        class="button button--text"
        onClick={() => {
          if (busy) return;
          void intents.useDefaultImageDuration(item.id);
          onClose();
        }}
      >
        Use default ({defaultSeconds.toFixed(2)} s)
      </button>
    );

  return (
    <SettingDialog
      title="Image duration"
      source={item.name}
      initialField={`[id="${fieldId}"]`}
      alternate={useDefault}
      onClose={onClose}
      onSave={() => {
        // An invalid number keeps the dialog open; the field's range marks it.
        const seconds = durationToSave(typed);
        if (seconds === null || busy) return;
        void intents.setImageDuration(item.id, seconds, makeDefault);
        onClose();
      }}
    >
      <div class="field">
        <label class="field__label" for={fieldId}>
          Duration (seconds)
        </label>
        <input
          id={fieldId}
          class="input field__control"
          type="number"
          inputMode="decimal"
          aria-label={`Image duration for ${item.name}`}
          min={DURATION_LIMITS.min}
          max={DURATION_LIMITS.max}
          step={DURATION_LIMITS.step}
          required
          value={typed}
          onInput={(event) => setTyped((event.currentTarget as HTMLInputElement).value)}
        />
      </div>
      <label class="check">
        <input type="checkbox" checked={makeDefault} onChange={(event) => setMakeDefault((event.currentTarget as HTMLInputElement).checked)} />
        <span>Set as default for this batch</span>
      </label>
      <p class="note">Changes the duration for images that use the batch default. Other overrides stay the same.</p>
    </SettingDialog>
  );
}
