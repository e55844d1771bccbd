// The Batch Editor's shared layers: laid on each selected export, fitted to
// its timeline, or on the joined output when the batch is joined.

import type { Item, Snapshot } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { batchLayerScope, type JoinedTimeline } from "./batch_layer_scope";
import { LayersEditor } from "./LayersEditor";
import type { Layer } from "./layer_rules";

export function BatchLayers({ s, busy, joined }: { s: Snapshot; busy: boolean; joined?: JoinedTimeline }) {
  const enabled = s.selected
    .map((id) => s.items.find((item) => item.id === id))
    .filter((item): item is Item => item !== undefined);
  const layers = (s.batchLayers ?? []) as Layer[];
  const scope = batchLayerScope(enabled, s.sequence.seconds, joined);
  return (
    <fieldset class="batch-layers" disabled={busy}>
      <LayersEditor
        layers={layers}
        {...scope}
        disabled={busy}
        onChange={(next) => intents.setBatchLayers(next)}
        onSeek={joined === undefined ? undefined
          : (seconds) => joined.onSeek(Math.min(joined.rangeStart + seconds, joined.rangeEnd - 0.001))}
      />
    </fieldset>
  );
}
