import type { JSX } from "preact";
import { MaximizeIcon, PaletteIcon, ScissorsIcon, SpeakerIcon } from "../icons/icons";
import type { ToolTab } from "../state/snapshot";

const ICONS: Record<ToolTab, () => JSX.Element> = {
  Trim: ScissorsIcon,
  Resize: MaximizeIcon,
  Audio: () => <SpeakerIcon size={16} />,
  Background: PaletteIcon,
};

interface ToolTabsProps<Tab extends ToolTab> {
  tabs: readonly Tab[];
  current: Tab | null;
  onChoose: (tab: Tab) => void;
  /** The group's accessible name. */
  label?: string;
}

/** A row of tools: one toggle button per tab, pressed for the one shown. */
export function ToolTabs<Tab extends ToolTab>({ tabs, current, onChoose, label = "Editing tools" }: ToolTabsProps<Tab>) {
  return (
    <div class="tool-tabs" role="group" aria-label={label}>
      {tabs.map((tab) => {
        const Icon: () => JSX.Element = ICONS[tab];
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
