// Synchronized playback of the original and the encoded section. Videos play
// in hidden players and are drawn into the stage's canvases on every display
// frame; GIFs are shown by the web view's own image decoder and follow a
// clock that starts with them. One playhead on the source timeline drives
// both sides.

export const PLAYBACK_TEXTS = {
  noOriginal: "Original video is unavailable.",
  noPlayer: "Video player is unavailable.",
  metadataTimeout: "Playback metadata timed out.",
  cannotPlay: "This browser cannot play the original inline. Still-frame previews remain available.",
} as const;

const METADATA_WAIT_MS = 10_000;
const END_SLACK = 0.015;
const OUTPUT_DRIFT = 0.1;
export const CANVAS_MAX_WIDTH = 1280;

export interface PlaybackPlan {
  /** The original's address when it plays: a video, or an animated GIF shown as it is. */
  original?: { url: string; gif: boolean };
  /** Where the original video's time 0 lies on the timeline: 0 for a source, the section start for an encoded section. */
  originalOffset?: number;
  /** The encoded section's video; GIF outputs are shown as images and need no player. */
  outputVideo?: string;
  /** What gives the playhead: the output player, the GIF clock, or the original player. */
  clock: "output" | "gif" | "original";
  sectionStart: number;
  sectionEnd: number;
  from: number;
  /** How many more times the section plays after the first; Infinity loops forever. */
  repeats: number;
  originalSound: boolean;
  outputSound: boolean;
}

export interface PlaybackHooks {
  canvases: () => { original: HTMLCanvasElement | null; output: HTMLCanvasElement | null };
  onStarted: () => void;
  onFrame: (playhead: number) => void;
  /** A loop back to the section start: GIFs shown as images start again. */
  onLoop: () => void;
  onEnded: (playhead: number) => void;
  onError: (text: string) => void;
}

/** Where playback starts: from the beginning when the cursor sits at the end. */
export function startPosition(cursor: number, sectionStart: number, sectionEnd: number): number {
  if (cursor >= sectionEnd - 0.1) return sectionStart;
  return Math.min(Math.max(cursor, sectionStart), sectionEnd - 0.05);
}

/** The canvas size for a picture: at most 1280 pixels wide, proportional height. */
export function canvasSize(width: number, height: number): { width: number; height: number } {
  if (width <= 0 || height <= 0) return { width: 0, height: 0 };
  const scale = Math.min(1, CANVAS_MAX_WIDTH / width);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

function waitForMetadata(video: HTMLVideoElement): Promise<void> {
  return new Promise((resolve, reject) => {
    if (video.readyState >= 1) return resolve();
    const timer = setTimeout(() => finish(new Error(PLAYBACK_TEXTS.metadataTimeout)), METADATA_WAIT_MS);
    const finish = (error?: Error) => {
      clearTimeout(timer);
      video.removeEventListener("loadedmetadata", loaded);
      video.removeEventListener("error", failed);
      if (error) reject(error);
      else resolve();
    };
    const loaded = () => finish();
    const failed = () => finish(new Error(PLAYBACK_TEXTS.cannotPlay));
    video.addEventListener("loadedmetadata", loaded);
    video.addEventListener("error", failed);
  });
}

function draw(video: HTMLVideoElement, canvas: HTMLCanvasElement | null) {
  if (canvas === null || video.readyState < 2) return;
  const size = canvasSize(video.videoWidth, video.videoHeight);
  if (size.width === 0) return;
  if (canvas.width !== size.width || canvas.height !== size.height) {
    canvas.width = size.width;
    canvas.height = size.height;
  }
  const context = canvas.getContext("2d");
  if (context === null) throw new Error(PLAYBACK_TEXTS.noPlayer);
  context.drawImage(video, 0, 0, size.width, size.height);
}

export class PreviewPlayback {
  private token = 0;
  private frame = 0;
  private original: HTMLVideoElement | null = null;
  private output: HTMLVideoElement | null = null;
  private plan: PlaybackPlan | null = null;
  private clockStart = 0;
  private repeatsLeft = 0;
  playhead = 0;

  get active(): boolean {
    return this.plan !== null;
  }

  async start(plan: PlaybackPlan, hooks: PlaybackHooks): Promise<void> {
    this.halt();
    const token = ++this.token;
    const fail = (text: string) => {
      if (token !== this.token) return;
      this.halt();
      hooks.onError(text);
    };
    if (plan.original === undefined && plan.clock === "original") return fail(PLAYBACK_TEXTS.noOriginal);
    const make = (url: string, muted: boolean): HTMLVideoElement | null => {
      const video = typeof document === "undefined" ? null : document.createElement("video");
      if (video === null || typeof video.play !== "function") return null;
      video.muted = muted;
      video.playsInline = true;
      video.preload = "auto";
      video.src = url;
      return video;
    };
    const original = plan.original !== undefined && !plan.original.gif ? make(plan.original.url, !plan.originalSound) : null;
    const output = plan.outputVideo !== undefined ? make(plan.outputVideo, !plan.outputSound) : null;
    if ((plan.original !== undefined && !plan.original.gif && original === null) || (plan.outputVideo !== undefined && output === null)) {
      return fail(PLAYBACK_TEXTS.noPlayer);
    }
    this.original = original;
    this.output = output;
    this.plan = plan;
    try {
      await Promise.all([original, output].filter((v): v is HTMLVideoElement => v !== null).map(waitForMetadata));
    } catch (error) {
      return fail(error instanceof Error ? error.message : PLAYBACK_TEXTS.cannotPlay);
    }
    if (token !== this.token) return;
    this.repeatsLeft = plan.repeats;
    this.seek(plan.from);
    try {
      await Promise.all([original?.play(), output?.play()]);
    } catch {
      return fail(PLAYBACK_TEXTS.cannotPlay);
    }
    if (token !== this.token) return;
    hooks.onStarted();
    const loop = () => {
      if (token !== this.token) return;
      try {
        this.tick(hooks);
      } catch (error) {
        return fail(error instanceof Error ? error.message : String(error));
      }
      if (token === this.token) this.frame = requestAnimationFrame(loop);
    };
    this.frame = requestAnimationFrame(loop);
  }

  /** Ends playback and gives the playhead it ended at. */
  stop(): number {
    const at = this.playhead;
    this.halt();
    return at;
  }

  setSound(originalSound: boolean, outputSound: boolean) {
    if (this.original !== null) this.original.muted = !originalSound;
    if (this.output !== null) this.output.muted = !outputSound;
  }

  private seek(position: number) {
    const plan = this.plan;
    if (plan === null) return;
    this.playhead = position;
    this.clockStart = performance.now() - (position - plan.sectionStart) * 1000;
    if (this.original !== null) this.original.currentTime = Math.max(0, position - (plan.originalOffset ?? 0));
    if (this.output !== null) this.output.currentTime = Math.max(0, position - plan.sectionStart);
  }

  private tick(hooks: PlaybackHooks) {
    const plan = this.plan;
    if (plan === null) return;
    const original = this.original;
    const output = this.output;
    let head: number;
    if (plan.clock === "output" && output !== null) head = plan.sectionStart + output.currentTime;
    else if (plan.clock === "gif") head = plan.sectionStart + (performance.now() - this.clockStart) / 1000;
    else head = original !== null ? (plan.originalOffset ?? 0) + original.currentTime : this.playhead;
    this.playhead = head;

    const ended = head >= plan.sectionEnd - END_SLACK || original?.ended === true || output?.ended === true;
    if (ended) {
      if (this.repeatsLeft > 0) {
        this.repeatsLeft -= 1;
        this.seek(plan.sectionStart);
        void original?.play().catch(() => undefined);
        void output?.play().catch(() => undefined);
        hooks.onLoop();
        return;
      }
      const at = Math.min(head, plan.sectionEnd);
      this.halt();
      hooks.onEnded(at);
      return;
    }
    // The players that do not give the clock follow it.
    if (output !== null && plan.clock !== "output" && Math.abs(plan.sectionStart + output.currentTime - head) > OUTPUT_DRIFT) {
      output.currentTime = Math.max(0, head - plan.sectionStart);
    }
    const originalAt = head - (plan.originalOffset ?? 0);
    if (original !== null && plan.clock === "gif" && Math.abs(original.currentTime - originalAt) > OUTPUT_DRIFT) {
      original.currentTime = Math.max(0, originalAt);
    }
    const canvases = hooks.canvases();
    if (original !== null) draw(original, canvases.original);
    if (output !== null) draw(output, canvases.output);
    hooks.onFrame(head);
  }

  private halt() {
    this.token += 1;
    cancelAnimationFrame(this.frame);
    for (const video of [this.original, this.output]) {
      if (video === null) continue;
      video.pause();
      video.removeAttribute("src");
      video.load();
    }
    this.original = null;
    this.output = null;
    this.plan = null;
  }
}
