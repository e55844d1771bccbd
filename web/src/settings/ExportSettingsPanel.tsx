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
import { SizeComparison } from "../preview/SizeComparison";

/** Applies a partial settings change to every item in scope. */
export type ApplyChange = (change: Record<string, unknown>) => void;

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
  const disabled = model.disabled;
  const settings = model.displayed;
  const busy = s.busy || adding;

  return (
    <aside class="export-settings panel" aria-labelledby="export-settings-heading">
      <h2 id="export-settings-heading" class="export-settings__heading">
        Export Settings
      </h2>
      {inScope.some(isImageClip) && (
        <ImageDefaultDuration seconds={s.sequence.seconds} help={defaultDurationHelp(false)} disabled={busy} />
      )}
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
      {model.batchResize && <BatchResize items={inScope} apply={apply} disabled={disabled} />}
      <SizeComparison items={inScope} batch={s.batchView} />
    </aside>
  );
}
