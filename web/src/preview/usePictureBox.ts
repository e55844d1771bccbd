// The box every picture on the preview stage is drawn into: the original's
// natural size fitted to the stage. The output, a playback canvas or a GIF
// fills the same box whatever its own pixel size, so a smaller output shows
// scaled up in the original's place and the comparison divider cuts both
// sides at the same spot of the picture.
import { useEffect, useState } from "preact/hooks";

interface Size {
  width: number;
  height: number;
}

/** The stage's custom properties the boxes are sized by (see Preview.css). */
export function pictureBoxStyle({ width, height }: Size): Record<string, string> {
  if (!(width > 0 && height > 0)) return {};
  return { "--picture-width": `${width}px`, "--picture-ratio": String(width / height) };
}

/**
 * The box style for the original still at `url`, sized by the still itself
 * once it has loaded (a rotated or resampled frame may differ from the
 * item's recorded size) and by `fallback` until then.
 */
export function usePictureBox(url: string | undefined, fallback: Size, resetKey: string): Record<string, string> {
  const [loaded, setLoaded] = useState<{ key: string; size: Size } | null>(null);
  useEffect(() => {
    if (url === undefined || typeof Image === "undefined") return;
    let live = true;
    const image = new Image();
    image.onload = () => {
      if (live && image.naturalWidth > 0 && image.naturalHeight > 0) {
        setLoaded({ key: resetKey, size: { width: image.naturalWidth, height: image.naturalHeight } });
      }
    };
    image.src = url;
    return () => {
      live = false;
      image.onload = null;
    };
  }, [url, resetKey]);
  // Another item's size is never used; a new still of the same item keeps the last size until it loads.
  return pictureBoxStyle(loaded !== null && loaded.key === resetKey ? loaded.size : fallback);
}
