import type { JSX } from "preact";
import { MaximizeIcon, PaletteIcon, ScissorsIcon, SpeakerIcon } from "../icons/icons";
import type { ToolTab } from "../state/snapshot";

const ICONS: Record<ToolTab, () => JSX.Element> = {
  Trim: ScissorsIcon,
  Resize: MaximizeIcon,
  Audio: () => <SpeakerIcon size={16} />,
  Background: PaletteIcon,
};

/** The File Editor's tools: one toggle button per tab, pressed for the one shown. */
export function ToolTabs({ tabs, current, onChoose }: { tabs: readonly ToolTab[]; current: ToolTab | null; onChoose: (tab: ToolTab) => void }) {
  return (
    <div class="tool-tabs" role="group" aria-label="Editing tools">
      {tabs.map((tab) => {
        const Icon = ICONS[tab];
        return (
          <button
            key={tab}
            type="button"
            class="tool-tab"
            aria-pressed={tab === current ? "true" : "false"}
            onClick={() => {
              if (tab !== current) onChoose(tab);
            }}
          >
            <Icon />
            <span>{tab}</span>
          </button>
        );
      })}
    </div>
  );
}
