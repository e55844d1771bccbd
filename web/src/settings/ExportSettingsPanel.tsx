import "./ExportSettings.css";
import type { Item, Snapshot } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { defaultDurationHelp, isImageClip } from "../editor/editor_rules";
import { AudioOptions } from "./AudioOptions";
import { BatchResize } from "./BatchResize";
import { ImageDefaultDuration } from "./ImageDefaultDuration";
import { ImageOptions } from "./ImageOptions";
import { OutputType } from "./OutputType";
import { VideoToImage } from "./VideoToImage";
import { AdvancedVideo, GifOptions, gifLimitsText, QualitySlider } from "./VideoOptions";
import { panelModel } from "./visibility";
import type { ApplyChange } from "./apply_change";
import { SizeComparison } from "../preview/SizeComparison";
import { JoinedDimensions } from "../joined/JoinedDimensions";
import { BatchExport, CombinedFps, JoinedAlerts, JoinedOutputPanel } from "../joined/JoinedSettings";
import { Disclosure } from "./controls";
import type { SizeItem } from "../preview/size_rules";
import type { JoinedState } from "../state/snapshot";

const apply: ApplyChange = (change) => void intents.changeItemSettings(change);

/** The right-hand "Export Settings" panel: the output settings of the items in scope. */
export function ExportSettingsPanel({ s, inScope, adding }: { s: Snapshot; inScope: Item[]; adding: boolean }) {
  const model = panelModel(inScope, {
    fileEditor: s.view === "fileEditor",
    batchView: s.batchView,
    exporting: s.exporting,
    adding,
    encoders: s.encoders ?? { aac: true, opus: true },
  });
  const busy = s.busy || adding;
  const joined = s.batchView ? (s.joined ?? null) : null;
  const mode = joined?.mode ?? null;
  const combined = mode === "combined" ? joined : null;
  const showDuration = inScope.some(isImageClip) || (mode !== null && joined!.stillImages);

  return (
    <aside class="export-settings panel" aria-labelledby="export-settings-heading">
      <h2 id="export-settings-heading" class="export-settings__heading">
        Export Settings
      </h2>
      {joined !== null && joined.kind !== null && <BatchExport joined={joined} disabled={busy} />}
      {showDuration && (
        <ImageDefaultDuration seconds={s.sequence.seconds} help={defaultDurationHelp(false)} disabled={busy} />
      )}
      {combined !== null && ["mp4", "webm"].includes(combined.outputFormat) && (
        <CombinedFps fps={s.sequence.fps} disabled={busy} />
      )}
      {joined !== null && <JoinedAlerts joined={joined} />}
      {mode === "joined" ? (
        <JoinedOutputPanel joined={joined!} disabled={busy} exporting={s.exporting} progress={s.joinedProgress ?? 0} />
      ) : (
        <PerFilePanel s={s} inScope={inScope} model={model} combined={combined} busy={busy} />
      )}
    </aside>
  );
}

/** The combined images as one entry of the size comparison. */
function combinedSizeItem(joined: JoinedState): SizeItem {
  const bytes = joined.size?.bytes ?? null;
  return {
    name: joined.record?.name ?? "Combined images",
    fileSize: joined.sourceBytes ?? 0,
    // An export made for this configuration reads "Exported"; a file encoded
    // ahead of it is exact ("Output size") but not exported.
    result: joined.size?.exported === true && bytes !== null ? { url: "", mimeType: "", bytes } : undefined,
    estimate: bytes !== null ? { low: bytes, high: bytes, method: "" } : undefined,
  } as SizeItem;
}

function PerFilePanel({
  s,
  inScope,
  model,
  combined,
  busy,
}: {
  s: Snapshot;
  inScope: Item[];
  model: ReturnType<typeof panelModel>;
  combined: JoinedState | null;
  busy: boolean;
}) {
  const disabled = model.disabled;
  const settings = model.displayed;
  return (
    <>
      <OutputType model={model.outputType} onFormat={(format) => apply({ format, mute: false })} />
      {model.hints.map((hint) => (
        <p key={hint} class="note">
          {hint}
        </p>
      ))}
      {model.videoToImage && <VideoToImage items={inScope} apply={apply} disabled={disabled} />}
      {model.imageOptions !== null && settings !== null && (
        <ImageOptions options={model.imageOptions} settings={settings} apply={apply} disabled={disabled} />
      )}
      {model.audio !== null && <AudioOptions items={inScope} audio={model.audio} apply={apply} disabled={disabled} />}
      {model.advancedVideo && <AdvancedVideo items={inScope} apply={apply} disabled={disabled} />}
      {model.slot === "quality" && settings !== null && (
        <QualitySlider settings={settings} hint={model.qualityHint} apply={apply} disabled={disabled} />
      )}
      {model.slot === "gif" && settings !== null && <GifOptions settings={settings} apply={apply} disabled={disabled} />}
      {model.slot === "lossless" && <p class="note">Lossless output · no quality/compression setting is needed.</p>}
      {model.slot === "editFile" && <p class="note">Edit a file to see options for its output format.</p>}
      {model.formatNote === "gif" && settings !== null && <p class="note">{gifLimitsText(settings)}</p>}
      {model.formatNote === "jpg" && (
        <p class="note">JPEG flattens transparent areas onto the background color (white by default for photos).</p>
      )}
      {combined !== null ? (
        <Disclosure summary="Combined canvas size / crop">
          {combined.editor !== undefined && (
            <section aria-label="Joined output resize">
              <JoinedDimensions editor={combined.editor} disabled={busy} />
            </section>
          )}
        </Disclosure>
      ) : (
        model.batchResize && <BatchResize items={inScope} apply={apply} disabled={disabled} />
      )}
      {combined !== null ? (
        <>
          <SizeComparison
            items={[combinedSizeItem(combined)]}
            batch
            exact={combined.size?.exact === true}
            scope={combined.scopeText}
          />
          <p class="note">{combined.sizeNote}</p>
        </>
      ) : (
        <SizeComparison
          items={inScope}
          batch={s.batchView}
          failed={!s.batchView && s.preview?.item === inScope[0]?.id && s.preview?.loading === false && s.preview?.error !== undefined}
        />
      )}
    </>
  );
}
