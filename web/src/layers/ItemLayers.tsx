// The layers editor of the file being edited: its settings' `layers`,
// changed through the core like every other setting.

import type { Item } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { AUDIO_FORMATS } from "../settings/visibility";
import { LayersEditor } from "./LayersEditor";
import type { Layer } from "./layer_rules";

/** New layers of a still image last a day: it has no timeline of its own. */
const STILL_DURATION = 86400;

export function ItemLayers({ item, disabled }: { item: Item; disabled: boolean }) {
  const layers = Array.isArray(item.settings.layers) ? (item.settings.layers as Layer[]) : [];
  const format = String(item.settings.format ?? "");
  const audioFormat = (AUDIO_FORMATS as readonly string[]).includes(format);
  const visual = !audioFormat && item.kind !== "audio";
  // Sound fits clips exported as sound or video.
  const audio = item.kind !== "image" && (audioFormat || format === "mp4" || format === "webm");
  return (
    <LayersEditor
      layers={layers}
      duration={item.kind === "image" ? STILL_DURATION : item.duration}
      visual={visual}
      audio={audio}
      mediaKind={item.kind}
      disabled={disabled}
      onChange={(next) => intents.changeItemSettings({ layers: next }, [item.id])}
      onSeek={(seconds) => {
        // The preview follows the layer's moved end, inside the trim.
        const start = Number(item.settings.start ?? 0);
        const end = Number(item.settings.end ?? item.duration);
        void intents.setPreviewPosition(item.id, Math.max(start, Math.min(seconds, end - 0.02)));
      }}
    />
  );
}
