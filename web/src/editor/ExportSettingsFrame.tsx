import "./Editor.css";
import type { Item } from "../state/snapshot";

/** The right-hand "Export Settings" panel; for now it names what an export would cover. */
export function ExportSettingsFrame({ inScope }: { inScope: Item[] }) {
  const formats = [...new Set(inScope.map((item) => String(item.settings.format ?? "").toUpperCase()).filter((f) => f !== ""))];
  return (
    <aside class="export-settings panel" aria-labelledby="export-settings-heading">
      <h2 id="export-settings-heading" class="export-settings__heading">
        Export Settings
      </h2>
      <dl class="export-settings__facts">
        <div>
          <dt>Files</dt>
          <dd>{inScope.length}</dd>
        </div>
        <div>
          <dt>Output</dt>
          <dd>{formats.length > 0 ? formats.join(", ") : "—"}</dd>
        </div>
      </dl>
    </aside>
  );
}
