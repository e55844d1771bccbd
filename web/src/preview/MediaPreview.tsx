import "./Preview.css";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Item, PreviewState } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { isAudioFormat, isImageFormat } from "../settings/visibility";
import { trimRange } from "../editor/trim/trim_rules";
import { PLAYBACK_TEXTS, PreviewPlayback, startPosition, type PlaybackPlan } from "./playback";
import { provideCommitPreviewPosition } from "./commit_position";
import { useStillZoom } from "./useStillZoom";
import { usePictureBox } from "./usePictureBox";
import {
  editedPreview,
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
  /** An edited picture from the assistant, compared with the original in place of the encoded output. */
  editedOutput?: string;
  /**
   * The joined output's sections: the item's preview address is the original
   * side of the shown section only, and playback leaves the position alone.
   */
  joinedSection?: boolean;
  /** Takes a new position; by default the item's preview position. */
  onPositionChange?: (seconds: number) => Promise<void>;
}

const VIEWS: { view: PreviewView; label: string; name: string }[] = [
  { view: "original", label: "Original", name: "View original" },
  { view: "side", label: "Side by side", name: "View original and output side by side" },
  { view: "slider", label: "Compare", name: "View original and output with comparison slider" },
  { view: "output", label: "Output", name: "View output" },
];

// The divider stays where the user left it when another item is shown.
let keptDivider = 50;

type PlayState = "idle" | "starting" | "playing";

/** How many more times a GIF output plays after the first. */
function gifRepeats(settings: Item["settings"]): number {
  const loop = typeof settings.gifLoop === "string" ? settings.gifLoop : "forever";
  if (loop === "forever") return Infinity;
  if (loop === "repeat") return typeof settings.gifRepeat === "number" ? Math.max(0, settings.gifRepeat) : 1;
  return 0;
}

/** A fresh address for a GIF shown as an image, so its animation starts again. */
const restarted = (url: string, run: number) => `${url}${url.includes("?") ? "&" : "?"}play=${run}`;

/**
 * The current item's original beside its encoded output: four layouts, zoom
 * and pan for still images, and synchronized playback of both sides for clips.
 */
export function MediaPreview({
  item,
  preview: encoded,
  disabled,
  editedOutput,
  joinedSection = false,
  onPositionChange = (seconds) => intents.setPreviewPosition(item.id, seconds).then(() => undefined),
}: MediaPreviewProps) {
  const edited = editedOutput !== undefined;
  const preview = edited ? editedPreview(item, encoded, editedOutput) : encoded;
  const [view, setView] = useState<PreviewView>("slider");
  const [divider, setDividerState] = useState(keptDivider);
  const [playState, setPlayState] = useState<PlayState>("idle");
  const [playhead, setPlayhead] = useState(0);
  const [gifRun, setGifRun] = useState(0);
  const [playError, setPlayError] = useState("");
  const [dragPosition, setDragPosition] = useState<number | null>(null);
  const [sound, setSound] = useState(false);
  const playback = useRef(new PreviewPlayback());
  const playPlan = useRef<PlaybackPlan | null>(null);
  const originalCanvas = useRef<HTMLCanvasElement>(null);
  const outputCanvas = useRef<HTMLCanvasElement>(null);
  const stage = useRef<HTMLDivElement>(null);

  const format = formatOf(item);
  const still = item.kind === "image";
  const picture = hasPicture(item);
  const shown = preview !== null && (preview.original !== undefined || preview.output !== undefined) ? preview : null;
  const zoomable = still && picture && shown !== null;
  const { zoom, setZoom, handlers, transform } = useStillZoom(stage, zoomable, item.id);
  const pictureBox = usePictureBox(shown?.original, item, item.id);

  const range = positionRange(item);
  const trim = trimRange(item);
  const cursor = Math.min(Math.max(item.cursor, range.min), range.max);

  const commit = (seconds: number) => {
    const kept = Math.min(Math.max(seconds, range.min), range.max);
    if (Math.abs(kept - item.cursor) > 0.005) return onPositionChange(kept);
    return Promise.resolve();
  };

  const stop = (commitPosition: boolean): Promise<void> => {
    if (!playback.current.active && playState === "idle") return Promise.resolve();
    const head = playback.current.stop();
    playPlan.current = null;
    setPlayState("idle");
    setDragPosition(null);
    return commitPosition ? commit(head) : Promise.resolve();
  };

  // Exports of a single frame take it where playback stopped.
  const stopRef = useRef(stop);
  stopRef.current = stop;
  useEffect(() => provideCommitPreviewPosition(() => stopRef.current(true)), []);
  useEffect(() => () => void playback.current.stop(), []);

  // Another item starts again from the comparison.
  useEffect(() => {
    setView("slider");
    setPlayError("");
  }, [item.id]);

  // Any change of the item, its settings, its position or the preview ends playback.
  const settingsKey = JSON.stringify(item.settings);
  useEffect(() => {
    void stop(false);
    setPlayError("");
  }, [item.id, settingsKey, item.cursor, disabled, preview?.clip, preview?.loading]);

  useEffect(() => {
    playback.current.setSound(sound && view === "original", sound && view !== "original");
  }, [sound, view]);

  const setDivider = (value: number) => {
    keptDivider = Math.min(100, Math.max(0, Math.round(value)));
    setDividerState(keptDivider);
  };

  function chooseView(value: PreviewView) {
    if (playState !== "idle" && value !== view) void stop(true);
    setView(value);
  }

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

  const loading = preview?.loading === true;
  const playing = playState !== "idle";
  const position = playState === "playing" ? Math.min(Math.max(playhead, range.min), range.max) : (dragPosition ?? cursor);
  const imageOutput = isImageFormat(format);
  const gifOutput = format === "gif";
  const outputClip = preview?.clip !== undefined && !imageOutput ? preview.clip : undefined;
  const playable =
    !still &&
    shown !== null &&
    preview?.current !== false &&
    (view === "original" || outputClip !== undefined || (imageOutput && view !== "output"));
  const error = playError !== "" ? playError : (preview?.error ?? "");

  const startPlayback = () => {
    if (!playable) return;
    const needsOriginal = !(view === "output" && !gifOutput);
    const originalGif = item.previewType === "image/gif";
    if (needsOriginal && item.preview === undefined && !originalGif) {
      setPlayError(PLAYBACK_TEXTS.noOriginal);
      return;
    }
    const section =
      outputClip !== undefined && preview?.start !== undefined && preview.end !== undefined
        ? { start: preview.start, end: preview.end }
        : trim;
    const outputVideo = outputClip !== undefined && !gifOutput ? outputClip : undefined;
    const gifClock = (gifOutput && outputClip !== undefined) || (needsOriginal && originalGif);
    const clock = view === "output" && outputVideo !== undefined ? "output" : gifClock ? "gif" : "original";
    const plan: PlaybackPlan = {
      original: needsOriginal && item.preview !== undefined ? { url: item.preview, gif: originalGif } : undefined,
      originalOffset: joinedSection ? section.start : 0,
      outputVideo,
      clock,
      sectionStart: section.start,
      sectionEnd: section.end,
      // A GIF shown as an image always starts from its first frame.
      from: clock === "gif" ? section.start : startPosition(cursor, section.start, section.end),
      repeats: gifOutput && outputClip !== undefined ? gifRepeats(item.settings) : 0,
      originalSound: sound && view === "original",
      outputSound: sound && view !== "original",
    };
    playPlan.current = plan;
    setPlayError("");
    setPlayhead(plan.from);
    setPlayState("starting");
    void playback.current.start(plan, {
      canvases: () => ({ original: originalCanvas.current, output: outputCanvas.current }),
      onStarted: () => {
        setGifRun((run) => run + 1);
        setPlayState("playing");
      },
      onFrame: (head) => setPlayhead((last) => (Math.abs(last - head) >= 0.01 ? head : last)),
      onLoop: () => setGifRun((run) => run + 1),
      onEnded: (head) => {
        playPlan.current = null;
        setPlayState("idle");
        if (!joinedSection) void commit(head);
      },
      onError: (text) => {
        playPlan.current = null;
        setPlayState("idle");
        setPlayError(text);
      },
    });
  };

  const togglePlay = () => {
    if (playing) void stop(true);
    else startPlayback();
  };

  const plan = playState === "playing" ? playPlan.current : null;
  const stillStyle = transform !== undefined ? { transform } : undefined;

  const originalPicture = () => {
    if (plan?.original?.gif === true) {
      return <img class="media-preview__video" src={restarted(plan.original.url, gifRun)} alt="Original frame" />;
    }
    if (plan?.original !== undefined) return <canvas ref={originalCanvas} class="media-preview__video" />;
    return shown?.original !== undefined ? (
      <img class="media-preview__still" src={shown.original} alt="Original frame" style={stillStyle} draggable={false} />
    ) : (
      <p class="media-preview__empty">No visual frame.</p>
    );
  };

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
    if (plan?.outputVideo !== undefined) return <canvas ref={outputCanvas} class="media-preview__video" />;
    if (plan !== null && gifOutput && outputClip !== undefined) {
      return <img class="media-preview__video" src={restarted(outputClip, gifRun)} alt="Encoded output frame" />;
    }
    return shown?.output !== undefined ? (
      <img
        class="media-preview__still"
        src={shown.output}
        alt={edited ? "Edited image preview" : "Encoded output frame"}
        style={stillStyle}
        draggable={false}
      />
    ) : (
      <p class="media-preview__empty">Output preview unavailable.</p>
    );
  };

  const outputCaption = edited ? "Edited output" : `Output · ${format.toUpperCase()}`;
  // Pictures go into the original's box; the audio cover keeps its own size.
  const figure = (caption: string, content: preact.ComponentChildren, boxed = true) => (
    <figure class="media-preview__figure">
      {boxed ? (
        <div class="media-preview__box" data-pane="">
          {content}
        </div>
      ) : (
        content
      )}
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
        return figure(outputCaption, outputPicture(), !isAudioFormat(format));
      case "side":
        return (
          <div class="media-preview__side">
            {figure("Original", originalPicture())}
            {figure(outputCaption, outputPicture(), !isAudioFormat(format))}
          </div>
        );
      case "slider":
        return (
          <div class="media-preview__box media-preview__compare" data-pane="" style={{ "--divider": `${divider}%` }}>
            <div class="media-preview__layer">{originalPicture()}</div>
            <div class="media-preview__layer media-preview__layer--output">{outputPicture()}</div>
            <span class="media-preview__tag media-preview__tag--original">Original</span>
            <span class="media-preview__tag media-preview__tag--output">{edited ? "Edited output" : "Output"}</span>
            <span class="media-preview__divider" aria-hidden="true">
              <span class="media-preview__handle">‹ ›</span>
            </span>
            <DividerControl value={divider} onChange={setDivider} touchKeepsPosition={still} />
          </div>
        );
    }
  };

  const tip = still ? null : sectionTip(item, shown);
  const status = previewStatus(item, preview, edited);
  const zoomed = zoomable && zoom > 1;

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
        ref={stage}
        class={`media-preview__stage${zoomable ? " media-preview__stage--zoomable" : ""}${zoomed ? " media-preview__stage--zoomed" : ""}`}
        role="region"
        aria-label={still ? "Preview image area" : "Video preview"}
        aria-busy={loading}
        tabIndex={zoomed ? 0 : undefined}
        style={pictureBox}
        {...handlers}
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
            aria-label={playing ? "Pause preview" : "Play preview"}
            disabled={disabled || loading || playState === "starting" || (!playing && !playable)}
            onClick={togglePlay}
          >
            {playState === "starting" ? "…" : playing ? "Pause" : "▶ Play"}
          </button>
          <input
            class="media-preview__position"
            type="range"
            aria-label="Preview position"
            min={range.min}
            max={range.max}
            step={0.01}
            value={position}
            disabled={disabled || playing}
            onInput={(event) => setDragPosition(Number(event.currentTarget.value))}
            onChange={(event) => {
              setDragPosition(null);
              void commit(Number(event.currentTarget.value));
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
          zoomable ? (
            `Scroll or pinch to zoom.${zoomed ? " Drag to pan, or focus the preview and use the arrow keys." : ""}`
          ) : null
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

/**
 * The comparison divider: pressing captures the pointer and moves the divider
 * to it (a touch on a still only grabs it, so a pinch is not mistaken for a
 * move); moving while captured and releasing move it too. The pointer lands on
 * a label wrapped round the range control, never on the control itself: in
 * Chromium a range input's own thumb drag takes the pointer moves away from
 * the capture. The label's click focuses the control as a press on it would
 * (a mouse press shows no focus ring, the keys do), so the arrow keys carry on
 * from where the pointer left the divider.
 */
function DividerControl({
  value,
  onChange,
  touchKeepsPosition,
}: {
  value: number;
  onChange: (value: number) => void;
  touchKeepsPosition: boolean;
}) {
  // The pointer that holds the divider.
  const held = useRef<number | null>(null);
  const toPointer = (event: PointerEvent) => {
    const rect = (event.currentTarget as HTMLElement).getBoundingClientRect();
    if (rect.width > 0) onChange(((event.clientX - rect.left) / rect.width) * 100);
  };
  const release = () => {
    held.current = null;
  };
  return (
    <label
      class="media-preview__divider-grip"
      onPointerDown={(event) => {
        if (held.current !== null || (event.pointerType === "mouse" && event.button !== 0)) return;
        held.current = event.pointerId;
        (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
        if (!(touchKeepsPosition && event.pointerType === "touch")) toPointer(event);
      }}
      onPointerMove={(event) => {
        if (held.current === event.pointerId) toPointer(event);
      }}
      onPointerUp={(event) => {
        if (held.current !== event.pointerId) return;
        toPointer(event);
        release();
      }}
      onPointerCancel={release}
      onLostPointerCapture={release}
    >
      <input
        class="media-preview__divider-control"
        type="range"
        min={0}
        max={100}
        step={1}
        value={value}
        aria-label="Comparison divider"
        onInput={(event) => onChange(Number(event.currentTarget.value))}
      />
    </label>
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
