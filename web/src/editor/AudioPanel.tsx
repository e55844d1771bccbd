import { Check } from "../settings/controls";
import type { ApplyChange } from "../settings/apply_change";
import type { Item } from "../state/snapshot";
import { audioTool } from "./editor_rules";

/** The Audio tool: keep or drop the sound of a video. */
export function AudioPanel({ item, exporting, apply }: { item: Item; exporting: boolean; apply: ApplyChange }) {
  const tool = audioTool(item, exporting);
  return (
    <div class="tool-panel">
      <Check
        label="Remove audio from video"
        checked={item.settings.mute === true}
        disabled={tool.disabled}
        onChange={(mute) => apply({ mute })}
      />
      <p class="note">{tool.note}</p>
    </div>
  );
}
