import "./Editor.css";
import { EditActions } from "../composer/EditActions";
import { shownEdit } from "../composer/shown_edit";
import { CloseIcon } from "../icons/icons";
import { OutputNameButton } from "../naming/OutputNameButton";
import type { ApplyChange } from "../settings/apply_change";
import type { Item, Snapshot, ToolTab } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { AudioPreview } from "../preview/AudioPreview";
import { MediaPreview } from "../preview/MediaPreview";
import { SizeComparison } from "../preview/SizeComparison";
import { ComparisonRows } from "../preview/ComparisonRows";
import { editorStatusLine, shownError } from "../workspace/rules";
import { AudioPanel } from "./AudioPanel";
import { BackgroundPanel } from "./BackgroundPanel";
import { isImageClip, shownTab, toolTabsFor } from "./editor_rules";
import { ImageDurationButton } from "./ImageDuration";
import { ResizePanel } from "./ResizePanel";
import { ToolTabs } from "./ToolTabs";
import { TrimEditor } from "./trim/TrimEditor";

interface FileEditorProps {
  s: Snapshot;
  item: Item;
  /** A run or an addition is going on (browser uploads included). */
  busy: boolean;
  onRename: (item: Item) => void;
  onEditDuration: (item: Item) => void;
}

/**
 * One file open for editing: its name, its details, its preview, and the
 * tools that edit its output settings. Every change goes to this item alone.
 */
export function FileEditor({ s, item, busy, onRename, onEditDuration }: FileEditorProps) {
  const tabs = s.editorTabs ?? toolTabsFor(item);
  const tab = shownTab(s.tab, tabs);
  const status = editorStatusLine(item);
  const error = shownError(item);
  const apply: ApplyChange = (change) => void intents.changeItemSettings(change, [item.id]);
  const preview = s.preview?.item === item.id ? s.preview : null;
  const edit = shownEdit(s);

  return (
    <section class="file-editor panel" aria-label={`Editing ${item.name}`}>
      <div class="file-editor__head">
        <h2 class="file-editor__name" title={item.name}>
          {item.name}
        </h2>
        <button
          type="button"
          class="icon-button"
          aria-label="Remove file"
          title="Remove file"
          disabled={busy}
          onClick={() => void intents.deleteItem(item.id)}
        >
          <CloseIcon />
        </button>
      </div>
      <div class="file-editor__details">
        <ComparisonRows
          item={item}
          showNames={false}
          filename={<OutputNameButton item={item} disabled={busy} onRename={onRename} />}
          durationControl={
            isImageClip(item) ? (
              <ImageDurationButton item={item} defaultSeconds={s.sequence.seconds} disabled={busy} onOpen={onEditDuration} />
            ) : undefined
          }
        />
      </div>
      {status !== null && (
        <p class={status.error ? "file-editor__status file-editor__status--error" : "file-editor__status"}>{status.text}</p>
      )}
      <div class="preview-slot">
        {item.kind === "audio" ? (
          <AudioPreview item={item} preview={preview} />
        ) : (
          <MediaPreview item={item} preview={preview} disabled={s.exporting} editedOutput={edit?.source === item.id ? edit.url : undefined} />
        )}
        {edit?.source === item.id && s.composer !== undefined && <EditActions c={s.composer} />}
        <SizeComparison
          items={[item]}
          batch={false}
          failed={preview !== null && !preview.loading && preview.error !== undefined}
          method={item.estimate?.method ?? ""}
        />
      </div>
      {tabs.length > 0 && <ToolTabs tabs={tabs} current={tab} onChoose={(next) => void intents.setTab(next)} />}
      {tab !== null && <ToolPanel tab={tab} item={item} s={s} busy={busy} apply={apply} />}
      {error !== null && <p class="file-editor__error">{error}</p>}
    </section>
  );
}

interface ToolPanelProps {
  tab: ToolTab;
  item: Item;
  s: Snapshot;
  busy: boolean;
  apply: ApplyChange;
}

function ToolPanel({ tab, item, s, busy, apply }: ToolPanelProps) {
  switch (tab) {
    case "Trim":
      return <TrimEditor item={item} disabled={s.exporting} onChange={(change) => apply({ ...change })} />;
    case "Resize":
      return <ResizePanel item={item} exporting={s.exporting} apply={apply} />;
    case "Audio":
      return <AudioPanel item={item} exporting={s.exporting} apply={apply} />;
    case "Background":
      return <BackgroundPanel item={item} busy={busy} apply={apply} />;
  }
}
