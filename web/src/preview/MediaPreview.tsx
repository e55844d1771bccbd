import "./Preview.css";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Item, PreviewState } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { isAudioFormat, isImageFormat } from "../settings/visibility";
import { trimRange } from "../editor/trim/trim_rules";
import {
  formatOf,
  hasPicture,
  positionRange,
  previewStatus,
  sectionTip,
  timeText,
  viewSuffix,
  zoomLabel,
  zoomStep,
  type PreviewView,
} from "./preview_rules";

interface MediaPreviewProps {
  item: Item;
  /** The item's preview from the snapshot; null until the core has one. */
  preview: PreviewState | null;
  disabled: boolean;
}

const VIEWS: { view: PreviewView; label: string; name: string }[] = [
  { view: "original", label: "Original", name: "View original" },
  { view: "side", label: "Side by side", name: "View original and output side by side" },
  { view: "slider", label: "Compare", name: "View original and output with comparison slider" },
  { view: "output", label: "Output", name: "View output" },
];

// The divider stays where the user left it when another item is shown.
let keptDivider = 50;

type Playing = null | { source: "original" | "output" };

/**
 * The current item's original beside its encoded output: four layouts, zoom
 * for still images, and a position slider with simple playback for clips.
 */
export function MediaPreview({ item, preview, disabled }: MediaPreviewProps) {
  const [view, setView] = useState<PreviewView>("slider");
  const [divider, setDividerState] = useState(keptDivider);
  const [zoom, setZoom] = useState(1);
  const [playing, setPlaying] = useState<Playing>(null);
  const [playError, setPlayError] = useState("");
  const [dragPosition, setDragPosition] = useState<number | null>(null);
  const [sound, setSound] = useState(false);
  const player = useRef<HTMLVideoElement>(null);

  // Another item starts again from the comparison, unzoomed.
  useEffect(() => {
    setView("slider");
    setZoom(1);
    setPlaying(null);
    setPlayError("");
    setDragPosition(null);
  }, [item.id]);

  // A new preview (or a change that asks for one) ends playback.
  const settingsKey = JSON.stringify(item.settings);
  useEffect(() => {
    if (playing === null) return;
    setPlaying(null);
    setDragPosition(null);
  }, [preview?.clip, preview?.loading, settingsKey]);

  const setDivider = (value: number) => {
    keptDivider = value;
    setDividerState(value);
  };

  const format = formatOf(item);
  const still = item.kind === "image";
  const picture = hasPicture(item);

  const layoutGroup = (
    <div class="media-preview__views" role="group" aria-label="Preview layout">
      {VIEWS.map(({ view: value, label, name }) => (
        <button
          key={value}
          type="button"
          class="media-preview__toggle"
          aria-pressed={view === value}
          aria-label={name}
          title={name}
          disabled={!picture}
          onClick={() => chooseView(value)}
        >
          {label}
        </button>
      ))}
    </div>
  );

  if (!picture) {
    return (
      <div class="media-preview">
        <div class="media-preview__tools">{layoutGroup}</div>
        <audio class="media-preview__audio" src={item.preview} controls preload="metadata" aria-label="Original audio" />
        <p class="note">Audio-only file · no visual preview</p>
      </div>
    );
  }

  const shown = preview !== null && (preview.original !== undefined || preview.output !== undefined) ? preview : null;
  const loading = preview?.loading === true;
  const range = positionRange(item);
  const trim = trimRange(item);
  const cursor = Math.min(Math.max(item.cursor, range.min), range.max);
  const position = dragPosition ?? cursor;
  // The original plays in its own view, and beside a single output frame; else the encoded section plays.
  const originalPlays = view === "original" || (isImageFormat(format) && view !== "output");
  const playSource: "original" | "output" | null = originalPlays
    ? item.preview !== undefined && item.kind === "video"
      ? "original"
      : null
    : preview?.clip !== undefined
      ? "output"
      : null;
  const playable = !still && preview?.current !== false && playSource !== null && shown !== null;
  const error = playError !== "" ? playError : (preview?.error ?? "");

  const commit = (seconds: number) => {
    const kept = Math.min(Math.max(seconds, range.min), range.max);
    if (Math.abs(kept - item.cursor) > 0.005) void intents.setPreviewPosition(item.id, kept);
  };

  // The playhead on the source timeline: the output clip starts at the section start.
  const playhead = (): number | null => {
    const video = player.current;
    if (video === null || playing === null) return null;
    return playing.source === "output" ? (preview?.start ?? 0) + video.currentTime : video.currentTime;
  };

  // Leaving the output view, or switching the original on or off, ends playback at its playhead.
  function chooseView(value: PreviewView) {
    if (playing !== null && value !== view) stop(true);
    setView(value);
  }

  const stop = (commitPosition: boolean) => {
    const head = playhead();
    player.current?.pause();
    setPlaying(null);
    setDragPosition(null);
    if (commitPosition && head !== null) commit(head);
  };

  const togglePlay = () => {
    if (playing !== null) return stop(true);
    if (playSource === null) return;
    setPlayError("");
    setPlaying({ source: playSource });
  };

  const startAt = (video: HTMLVideoElement) => {
    const sectionStart = playing?.source === "output" ? (preview?.start ?? 0) : 0;
    const sectionEnd = playing?.source === "output" ? (preview?.end ?? trim.end) : trim.end;
    // From the start again when the position is at the end of what plays.
    const from = cursor >= sectionEnd - 0.1 ? sectionStart : Math.max(sectionStart, cursor);
    video.currentTime = Math.max(0, from - sectionStart);
    video.play().catch(() => {
      setPlaying(null);
      setPlayError("This browser cannot play the original inline. Still-frame previews remain available.");
    });
  };

  const playerFor = (source: "original" | "output", poster: string | undefined) =>
    playing?.source === source ? (
      <video
        ref={player}
        class="media-preview__video"
        src={source === "output" ? preview?.clip : item.preview}
        poster={poster}
        muted={!sound}
        playsInline
        preload="auto"
        onLoadedMetadata={(event) => startAt(event.currentTarget)}
        onTimeUpdate={() => {
          const head = playhead();
          if (head !== null) setDragPosition(Math.min(Math.max(head, range.min), range.max));
        }}
        onEnded={() => stop(true)}
        onError={() => {
          setPlaying(null);
          setPlayError("This browser cannot play the original inline. Still-frame previews remain available.");
        }}
      />
    ) : null;

  const zoomStyle = still && zoom !== 1 ? { transform: `scale(${zoom})` } : undefined;

  const originalPicture = () =>
    playerFor("original", shown?.original) ??
    (shown?.original !== undefined ? (
      <img class="media-preview__still" src={shown.original} alt="Original frame" style={zoomStyle} draggable={false} />
    ) : (
      <p class="media-preview__empty">No visual frame.</p>
    ));

  const outputPicture = () => {
    if (isAudioFormat(format)) {
      return (
        <div class="media-preview__cover">
          <span class="media-preview__cover-mark" aria-hidden="true">
            ♫
          </span>
          <strong>Audio output only</strong>
          <span>{`No video track · ${format.toUpperCase()}`}</span>
          <span>Use Play and Sound to listen.</span>
        </div>
      );
    }
    const video = playerFor("output", shown?.output);
    if (video !== null) return video;
    return shown?.output !== undefined ? (
      <img class="media-preview__still" src={shown.output} alt="Encoded output frame" style={zoomStyle} draggable={false} />
    ) : (
      <p class="media-preview__empty">Output preview unavailable.</p>
    );
  };

  const outputCaption = `Output · ${format.toUpperCase()}`;
  const figure = (caption: string, content: preact.ComponentChildren) => (
    <figure class="media-preview__figure">
      <div class="media-preview__frame">{content}</div>
      <figcaption>{caption}</figcaption>
    </figure>
  );

  const stageContent = () => {
    if (shown === null) {
      return <p class="media-preview__empty">{loading ? "Encoding preview…" : preview?.error ? "Preview unavailable." : "No visual frame."}</p>;
    }
    switch (view) {
      case "original":
        return figure("Original", originalPicture());
      case "output":
        return figure(outputCaption, outputPicture());
      case "side":
        return (
          <div class="media-preview__side">
            {figure("Original", originalPicture())}
            {figure(outputCaption, outputPicture())}
          </div>
        );
      case "slider":
        return (
          <div class="media-preview__compare" style={{ "--divider": `${divider}%` }}>
            <div class="media-preview__layer">{originalPicture()}</div>
            <div class="media-preview__layer media-preview__layer--output">{outputPicture()}</div>
            <span class="media-preview__tag media-preview__tag--original">Original</span>
            <span class="media-preview__tag media-preview__tag--output">Output</span>
            <span class="media-preview__divider" aria-hidden="true">
              <span class="media-preview__handle">‹ ›</span>
            </span>
            <input
              class="media-preview__divider-control"
              type="range"
              min={0}
              max={100}
              step={1}
              value={divider}
              aria-label="Comparison divider"
              onInput={(event) => setDivider(Number(event.currentTarget.value))}
            />
          </div>
        );
    }
  };

  const tip = still ? null : sectionTip(item, shown);
  const status = previewStatus(item, preview);

  return (
    <div class="media-preview">
      <div class="media-preview__tools">
        {layoutGroup}
        {still && (
          <div class="media-preview__zoom" role="group" aria-label="Preview zoom">
            <button type="button" aria-label="Zoom out" title="Zoom out" disabled={zoom <= 1} onClick={() => setZoom(zoomStep(zoom, -1))}>
              −
            </button>
            <button type="button" aria-label="Reset preview zoom" title="Fit to preview" onClick={() => setZoom(1)}>
              {zoomLabel(zoom)}
            </button>
            <button type="button" aria-label="Zoom in" title="Zoom in" disabled={zoom >= 4} onClick={() => setZoom(zoomStep(zoom, 1))}>
              +
            </button>
          </div>
        )}
      </div>
      <div
        class="media-preview__stage"
        role="region"
        aria-label={still ? "Preview image area" : "Video preview"}
        aria-busy={loading}
      >
        {stageContent()}
        {loading && shown !== null && (
          <div class="media-preview__overlay">
            <span class="media-preview__spinner" role="progressbar" aria-label="Loading preview" />
            <span>Updating preview…</span>
          </div>
        )}
      </div>
      {!still && (
        <div class="media-preview__transport">
          <button
            type="button"
            class="media-preview__play"
            aria-label={playing !== null ? "Pause preview" : "Play preview"}
            disabled={disabled || (playing === null && (loading || !playable))}
            onClick={togglePlay}
          >
            {playing !== null ? "Pause" : "▶ Play"}
          </button>
          <input
            class="media-preview__position"
            type="range"
            aria-label="Preview position"
            min={range.min}
            max={range.max}
            step={0.01}
            value={position}
            disabled={disabled || playing !== null}
            onInput={(event) => setDragPosition(Number(event.currentTarget.value))}
            onChange={(event) => {
              setDragPosition(null);
              commit(Number(event.currentTarget.value));
            }}
          />
          <span class="media-preview__time">{timeText(position, trim.end)}</span>
          <label class="media-preview__sound">
            <input type="checkbox" aria-label="Preview sound" checked={sound} onChange={(event) => setSound(event.currentTarget.checked)} />
            Sound
          </label>
        </div>
      )}
      <p class="media-preview__line">
        {still ? (
          "Scroll or pinch to zoom."
        ) : tip !== null ? (
          <>
            <SectionTipButton tip={tip} />
            {tip.exportLength}
          </>
        ) : (
          "Original playback"
        )}
        {!still && viewSuffix(item, view)}
      </p>
      {status !== "" && <p class="media-preview__status">{status}</p>}
      <p class="media-preview__error" aria-live="polite">
        {error}
      </p>
    </div>
  );
}

/** The section the preview plays, with a tooltip: hover shows it, a click keeps it open, Escape closes it. */
function SectionTipButton({ tip }: { tip: { label: string; tooltip: string } }) {
  const [state, setState] = useState<"auto" | "open" | "closed">("auto");
  return (
    <span class={`section-tip section-tip--${state}`} onMouseEnter={() => state === "closed" && setState("auto")}>
      <button
        type="button"
        class="section-tip__button"
        aria-describedby="section-tip-text"
        aria-expanded={state === "open"}
        onClick={() => setState(state === "open" ? "closed" : "open")}
        onBlur={() => setState("auto")}
        onKeyDown={(event) => {
          if (event.key === "Escape") setState("closed");
        }}
      >
        {tip.label}
        <span class="section-tip__icon" aria-hidden="true">
          i
        </span>
      </button>
      <span id="section-tip-text" role="tooltip" class="section-tip__text">
        {tip.tooltip}
      </span>
    </span>
  );
}
