import "./Preview.css";
import { useRef } from "preact/hooks";
import type { Item, PreviewState } from "../state/snapshot";

interface AudioPreviewProps {
  item: Item;
  /** The item's preview from the snapshot; null until the core has one. */
  preview: PreviewState | null;
}

/** "Listen before exporting": the original and the encoded section, one at a time. */
export function AudioPreview({ item, preview }: AudioPreviewProps) {
  const original = useRef<HTMLAudioElement>(null);
  const output = useRef<HTMLAudioElement>(null);
  const format = String(item.settings.format ?? "").toUpperCase();
  const loading = preview?.loading === true;
  const sectionStart = preview?.start ?? 0;

  // The encoded section is replaced (and its address released) after every
  // change, so it loads only when played rather than on every new address.

  // Starting one version pauses the other, so the two are never heard together.
  const pauseOther = (other: HTMLAudioElement | null) => {
    if (other !== null && !other.paused) other.pause();
  };

  return (
    <section class="audio-preview" aria-label="Listen before exporting">
      <h3 class="audio-preview__heading">Listen before exporting</h3>
      <div class="audio-preview__players">
        <label class="audio-preview__player">
          <span>Original</span>
          <audio
            ref={original}
            src={item.preview}
            controls
            preload="metadata"
            aria-label="Original audio"
            onPlay={() => pauseOther(output.current)}
            onLoadedMetadata={(event) => {
              event.currentTarget.currentTime = Math.max(0, item.cursor);
            }}
          />
        </label>
        <label class="audio-preview__player">
          <span>{`Output · ${format}`}</span>
          <audio
            ref={output}
            src={preview?.clip}
            controls
            preload="none"
            aria-label="Output audio"
            onPlay={() => pauseOther(original.current)}
            onLoadedMetadata={(event) => {
              event.currentTarget.currentTime = Math.max(0, item.cursor - sectionStart);
            }}
          />
        </label>
      </div>
      <p class="note">
        {loading
          ? "Preparing encoded audio…"
          : "Output preview plays a section of up to five seconds around your selected position. Play one version at a time to compare."}
      </p>
      {preview?.error !== undefined && preview.error !== "" && (
        <p class="preview__error" role="alert">
          {preview.error}
        </p>
      )}
    </section>
  );
}
