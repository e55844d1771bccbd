import { useId, useState } from "preact/hooks";
import { DURATION_LIMITS, durationToSave } from "../editor/editor_rules";
import { InfoIcon } from "../icons/icons";
import { intents } from "../state/workspace_client";
import { NumberField } from "./controls";

interface Props {
  /** The current default; the field shows it again when it loses the focus. */
  seconds: number;
  help: string;
  disabled: boolean;
}

/** "Image default duration (seconds)": how long still images play as video unless they have their own duration. */
export function ImageDefaultDuration({ seconds, help, disabled }: Props) {
  const [helpOpen, setHelpOpen] = useState(false);
  const helpId = useId();
  return (
    <NumberField
      label="Image default duration (seconds)"
      value={seconds}
      {...DURATION_LIMITS}
      disabled={disabled}
      onNumber={(typed) => {
        if (durationToSave(String(typed)) !== null) void intents.setImageDefaultDuration(typed);
      }}
      aside={
        <button
          type="button"
          class="icon-button info-button"
          aria-label="About image default duration"
          title={help}
          aria-expanded={helpOpen ? "true" : "false"}
          aria-controls={helpId}
          onClick={() => setHelpOpen(!helpOpen)}
        >
          <InfoIcon />
        </button>
      }
    >
      <p id={helpId} class="note" hidden={!helpOpen}>
        {help}
      </p>
    </NumberField>
  );
}
