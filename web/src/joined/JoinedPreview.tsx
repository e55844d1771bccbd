// "Joined output preview": the joined or combined output's summary and size,
// what can be seen or heard of it, and its tools (canvas, trim, background).
import { useRef } from "preact/hooks";
import { BackgroundFields } from "../editor/BackgroundPanel";
import { TrimEditor } from "../editor/trim/TrimEditor";
import { ToolTabs } from "../editor/ToolTabs";
import { formatSize } from "../preview/size_text";
import { MediaPreview } from "../preview/MediaPreview";
import type { Item, JoinedRecord, JoinedState, JoinedTool, PreviewState } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { JoinedDimensions } from "./JoinedDimensions";
import "./Joined.css";

const AREA_NAMES: Record<JoinedTool, string> = {
  Resize: "Joined preview resize",
  Trim: "Joined trim",
  Background: "Joined background",
};

/** The size line on the right of the section's summary. */
export function joinedSizeText(size: JoinedState["size"]): { label: string; value: string } {
  const exact = size?.exact === true && size.bytes !== null;
  const label = exact ? "Total export size" : "Estimated total export size";
  if (size === undefined || size.bytes === null) return { label, value: "Unavailable" };
  return { label, value: exact ? formatSize(size.bytes) : `≈ ${formatSize(size.bytes)}` };
}

/** The joined timeline as the trim editor's record: the whole sequence, the joined range as its trim. */
function timelineItem(joined: JoinedState): Item {
  const record = joined.record!;
  return {
    id: record.id,
    name: record.name,
    kind: record.kind,
    inputFormat: record.format,
    duration: joined.total,
    width: record.width,
    height: record.height,
    audio: record.audio,
    analyticsSource: "user",
    fileSize: 0,
    settings: { format: record.format, start: joined.range.start, end: joined.range.end },
    cursor: joined.cursor,
    status: "Ready",
    progress: 0,
    enabled: true,
    outputName: record.outputName,
  } as Item;
}

/** The clip sequence under the joined trim timeline: one tile per clip, its thumbnail stretched over its time. */
function ClipStrip({ joined }: { joined: JoinedState }) {
  const total = Math.max(joined.total, 0.01);
  return (
    <div class="joined-strip" aria-hidden="true">
      {joined.sequence.map((clip) => (
        <div
          key={clip.id}
          class="joined-strip__clip"
          style={{
            left: `${(clip.start / total) * 100}%`,
            width: `${((clip.end - clip.start) / total) * 100}%`,
            backgroundImage: clip.thumbnail === undefined ? undefined : `url("${clip.thumbnail}")`,
          }}
        />
      ))}
    </div>
  );
}

function AudioComparison({ joined, busy }: { joined: JoinedState; busy: boolean }) {
  const reference = useRef<HTMLAudioElement>(null);
  const output = useRef<HTMLAudioElement>(null);
  const comparison = joined.comparison;
  const pauseOther = (other: HTMLAudioElement | null) => {
    if (other !== null && !other.paused) other.pause();
  };
  if (comparison?.output !== undefined && comparison.reference !== undefined) {
    return (
      <section class="audio-preview" aria-label="Listen before exporting">
        <div class="audio-preview__players">
          <label class="audio-preview__player">
            <span>Original</span>
            <audio ref={reference} src={comparison.reference.url} controls preload="metadata" aria-label="Original audio" onPlay={() => pauseOther(output.current)} />
          </label>
          <label class="audio-preview__player">
            <span>Output</span>
            <audio ref={output} src={comparison.output.url} controls preload="metadata" aria-label="Output audio" onPlay={() => pauseOther(reference.current)} />
          </label>
        </div>
      </section>
    );
  }
  if (comparison?.running === true) {
    return (
      <div class="joined-preview__audio">
        <progress aria-label="Preparing audio preview" max={1} value={comparison.progress} />
        <button type="button" class="button" onClick={() => void intents.cancelJoinedAudioComparison()}>
          Cancel preview
        </button>
      </div>
    );
  }
  return (
    <div class="joined-preview__audio">
      <p class="note">Compare the complete original and output audio sequences.</p>
      <button
        type="button"
        class="button"
        disabled={busy || joined.overLimit}
        onClick={() => void intents.buildJoinedAudioComparison()}
      >
        {comparison?.error !== undefined ? "Retry audio preview" : "Generate audio preview"}
      </button>
      {comparison?.error !== undefined && (
        <p class="joined-alert" role="alert">
          {comparison.error}
        </p>
      )}
    </div>
  );
}

/** The joined output as the media preview sees it: the record over the joined range, its original side the shown section's. */
function previewItem(joined: JoinedState): Item {
  const item = timelineItem(joined);
  const { start, end } = joined.range;
  return {
    ...item,
    settings: { ...item.settings, resizeMode: "original" },
    cursor: Math.min(Math.max(joined.cursor, start), end),
    preview: joined.preview?.originalClip,
    previewType: joined.preview?.originalClipType,
    geometry: joined.canvas !== undefined ? { width: joined.canvas.width, height: joined.canvas.height } : undefined,
  };
}

function previewState(joined: JoinedState, record: JoinedRecord): PreviewState | null {
  const section = joined.preview;
  if (section === undefined) return null;
  return { item: record.id, ...section };
}

/** One second of the joined output at the joined cursor beside the same second of the unedited files. */
function VisualPreview({ joined, record, busy }: { joined: JoinedState; record: JoinedRecord; busy: boolean }) {
  if (joined.canvasError !== undefined) {
    return <p class="note">Adjust the output dimensions to preview the sequence.</p>;
  }
  return (
    <MediaPreview
      item={previewItem(joined)}
      preview={previewState(joined, record)}
      disabled={busy}
      joinedSection
      onPositionChange={(seconds) => intents.setJoinedCursor(seconds).then(() => undefined)}
    />
  );
}

export function JoinedPreview({ joined, busy }: { joined: JoinedState; busy: boolean }) {
  const record = joined.record;
  if (record === null) return null;
  const visual = record.kind === "video";
  const tools: JoinedTool[] = [];
  if (visual) tools.push("Resize");
  tools.push("Trim");
  if (joined.backgroundAvailable) tools.push("Background");
  const tool: JoinedTool = visual ? joined.tool : "Trim";
  const size = joinedSizeText(joined.size);
  const format = joined.outputFormat.toUpperCase();

  return (
    <details class="joined-preview panel" open>
      <summary class="joined-preview__summary">
        <span class="joined-preview__title">
          <strong>Joined output preview</strong>
          <span class="joined-preview__subtitle">
            {format} · {joined.durationText} · {joined.files} clips
          </span>
        </span>
        <span class="joined-preview__size">
          <span class="joined-preview__size-label">{size.label}</span>
          <strong>{size.value}</strong>
        </span>
      </summary>
      <div class="joined-preview__body">
        {visual ? <VisualPreview joined={joined} record={record} busy={busy} /> : <AudioComparison joined={joined} busy={busy} />}
        <ToolTabs tabs={tools} current={tool} label="Joined editing tools" onChoose={(name) => void intents.setJoinedTool(name)} />
        <section class="joined-preview__tools" aria-label={AREA_NAMES[tool]}>
          {tool === "Resize" && joined.editor !== undefined && <JoinedDimensions editor={joined.editor} disabled={busy} />}
          {tool === "Background" && (
            <BackgroundFields
              value={joined.background}
              allowTransparency={joined.transparencyAllowed}
              disabled={busy}
              onChange={(background) => void intents.setJoinedBackground(background.color, background.transparent)}
            />
          )}
          {tool === "Trim" && (
            <TrimEditor
              item={timelineItem(joined)}
              disabled={busy}
              strip={<ClipStrip joined={joined} />}
              onChange={(change) => void intents.setJoinedTrim(change)}
            />
          )}
        </section>
      </div>
    </details>
  );
}
