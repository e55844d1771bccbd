// The workspace as the core publishes it: the "state" event on /events and the
// answer of `getState`. The view renders this and nothing else of the
// workspace; every change goes back to the core as a command.

export type ItemKind = "video" | "audio" | "image";
export type ItemStatus = "Ready" | "Queued" | "Exporting" | "Complete" | "Failed" | "Cancelled";
export type ViewName = "empty" | "noFile" | "fileEditor" | "batchEditor";

export interface Result {
  url: string;
  mimeType: string;
  bytes: number;
}

/** The output settings record of the engine; only the fields the screen reads are named. */
export interface OutputSettings {
  format?: string;
  [field: string]: unknown;
}

export interface Item {
  id: string;
  name: string;
  kind: ItemKind;
  inputFormat: string;
  duration: number;
  width: number;
  height: number;
  audio: boolean;
  frameRate?: number;
  videoBitrate?: number;
  audioBitrate?: number;
  audioRate?: number;
  audioChannels?: number;
  sourceToken?: string;
  analyticsSource: "user" | "sample" | "edited";
  fileSize: number;
  thumbnail?: string;
  preview?: string;
  previewType?: string;
  videoFormatNotice?: string;
  settings: OutputSettings;
  cursor: number;
  status: ItemStatus;
  progress: number;
  result?: Result;
  error?: string;
  /** Calculated at once on every change, then replaced by the measured one. */
  estimate?: Estimate;
  /** This still image's own duration as video; absent: it follows the workspace default. */
  sequenceSeconds?: number;
  /** The output size its settings give; absent when the engine refuses them. */
  geometry?: { width: number; height: number };
  enabled: boolean;
  /** The planned output file name, with its extension. */
  outputName: string;
}

export interface Estimate {
  low: number;
  high: number;
  method: string;
}

/** The current item's preview as the core made it. */
export interface PreviewState {
  item: string;
  loading: boolean;
  error?: string;
  /** The shown preview was made for the current settings and position. */
  current?: boolean;
  /** Stills of the source and of the encoded output at the position. */
  original?: string;
  output?: string;
  /** The encoded section to play, and its stretch of the source timeline. */
  clip?: string;
  clipType?: string;
  start?: number;
  end?: number;
  note?: string;
}

export interface ActivityEntry {
  id: number;
  time: string;
  place: string;
  detail: string;
}

export interface PendingDeletion {
  id: string;
  name: string;
  /** Time left when this snapshot was made. */
  remainingMs: number;
  durationMs: number;
}

export interface Snapshot {
  version: number;
  view: ViewName;
  items: Item[];
  selected: string[];
  editing: string | null;
  currentItem: string | null;
  batchView: boolean;
  inScope: string[];
  sourceBytesInUse: number;
  budgetLeft: number;
  batchSession: boolean;
  /** The File Editor's tool tab: always one of `editorTabs` when that is not empty. */
  tab: string;
  /** The File Editor's tabs for the current item, in order; empty without a current item. */
  editorTabs: ToolTab[];
  /** The current item's preview; null without a current item (and absent in older cores). */
  preview?: PreviewState | null;
  resultView: boolean;
  /** The save panel stays below the editors instead of floating at the window's bottom edge. */
  saveDocked: boolean;
  /** Still images shown as video: the default duration and the combined-images canvas. */
  sequence: SequenceSettings;
  /** The batch is joined into one output. */
  joinSelected: boolean;
  /** The joined output of the Batch Editor; null unless the batch can be joined or combined. */
  joined?: JoinedState | null;
  /** 0..1 of the joined or combined run going on. */
  joinedProgress?: number;
  /** The last joined or combined output. */
  combined?: Result | null;
  showFiles: boolean;
  managingBatch: boolean;
  activity: ActivityEntry[];
  /** The assistant composer (absent in older cores). */
  composer?: ComposerState;
  logOpen: boolean;
  exporting: boolean;
  adding: boolean;
  saving: boolean;
  busy: boolean;
  message: string;
  addPanelOpen: boolean;
  queueExpanded: boolean;
  pendingDeletion: PendingDeletion | null;
  pendingDeletions: number;
  naming: { template: string; overrides: Record<string, string> };
  /** Ids of what the export button exports. */
  exportList: string[];
  exportLabel: string;
  canExport: boolean;
  canCancel: boolean;
  save: SaveState;
  downloads: PendingDownload[];
  /** The Batch Editor's shared layers (layer records), drawn on or mixed into each batch export. */
  batchLayers?: Record<string, unknown>[];
  /** Encoders of the optional audio outputs; absent in older cores. */
  encoders?: { aac: boolean; opus: boolean };
}

export type JoinedTool = "Resize" | "Trim" | "Background";

export interface JoinedPreset {
  value: number;
  label: string;
  disabled: boolean;
}

/** The joined dimension editor as it stands. */
export interface JoinedEditor {
  /** The resize method; null: the automatic canvas. */
  mode: "fit" | "fill" | "stretch" | "width" | "height" | null;
  width: number;
  height: number;
  locked: boolean;
  limits: { width: number; height: number };
  step: number;
  widthPresets: JoinedPreset[];
  heightPresets: JoinedPreset[];
  canvasError?: string;
  canvasText?: string;
}

export interface JoinedRecord {
  id: "joined-output" | "combined-output";
  name: string;
  kind: "video" | "audio";
  duration: number;
  width: number;
  height: number;
  audio: boolean;
  format: string;
  outputName: string;
}

export interface JoinedComparison {
  running: boolean;
  progress: number;
  error?: string;
  output?: Result;
  reference?: Result;
}

export interface JoinedState {
  kind: "video" | "audio" | null;
  imageBatch: boolean;
  mode: "joined" | "combined" | null;
  formats: { value: string; label: string }[];
  format: string;
  outputFormat: string;
  files: number;
  /** The joined length as minutes, a colon and seconds with one decimal (1:05.3). */
  durationText: string;
  sequence: { id: string; thumbnail?: string; start: number; end: number }[];
  total: number;
  range: { start: number; end: number };
  cursor: number;
  limit: number;
  overLimit: boolean;
  overLimitText?: string;
  canvas?: { width: number; height: number; fit: string };
  canvasError?: string;
  backgroundAvailable: boolean;
  stillImages: boolean;
  tool: JoinedTool;
  hints: string[];
  gif: { gifFps: number; gifColors: number; gifLoop: string; gifRepeat: number };
  background: { color: string; transparent: boolean };
  transparencyAllowed: boolean;
  record: JoinedRecord | null;
  size?: { exact: boolean; exported?: boolean; bytes: number | null };
  editor?: JoinedEditor;
  comparison?: JoinedComparison;
  /** One second of the joined output at the joined cursor (visual outputs), the same second of the unedited files, and a still of each at the cursor. */
  preview?: {
    loading: boolean;
    error?: string;
    clip?: string;
    clipType?: string;
    originalClip?: string;
    originalClipType?: string;
    output?: string;
    original?: string;
    start?: number;
    end?: number;
    current?: boolean;
  };
  scopeText?: string;
  sizeNote?: string;
  sourceBytes?: number;
}

export type ToolTab = "Trim" | "Resize" | "Audio" | "Background";

export interface SequenceSettings {
  /** Seconds a still image lasts as video unless it has its own `sequenceSeconds`. */
  seconds: number;
  background: string;
  transparent: boolean;
  fps: number;
}

export type SaveDestination = { kind: "download" } | { kind: "desktop"; label: string };
export type ConflictPolicy = "keep-both" | "skip";

export interface SaveState {
  destination: SaveDestination;
  conflict: ConflictPolicy;
  inProgress: boolean;
  /** False in a browser: outputs are saved as downloads only. */
  foldersAvailable: boolean;
  heading: string;
  destinationText: string;
  saveButtonLabel: string;
  canSave: boolean;
}

/** A download the core offers: started once per id. */
export interface PendingDownload {
  id: number;
  url: string;
  name: string;
}

export interface SampleGroup {
  group: string;
  samples: { id: string; label: string }[];
}

/** What every intent answers: the snapshot version that shows its effect. */
export interface IntentAnswer {
  version: number;
}

/** A heading with its lines: the applied settings, or the images that need attention. */
export interface ComposerList {
  heading: string;
  lines: string[];
}

/** The assistant composer of the current context (the batch, or the opened item). */
export interface ComposerState {
  /** "batch", the opened item's id, or "" with nothing to ask about. */
  context: string;
  batch: boolean;
  items: string[];
  skipped: number;
  skippedNote: string;
  /** A conversion runs or files are being added. */
  disabled: boolean;
  prompt: string;
  fieldLabel: string;
  placeholder: string;
  privacyHint: string;
  history: { summary: string; request: string }[];
  editingIndex: number | null;
  editingText: string;
  busy: boolean;
  status: string;
  message: string;
  summary: string;
  collapsed: boolean;
  showToggle: boolean;
  applied: ComposerList | null;
  problems: ComposerList | null;
  previews: { source: string; name: string; fileName: string; url: string }[];
  shownPreview: number | null;
  keepLabel: string;
  canKeep: boolean;
  confirmation: null | {
    reason: string;
    sources: string;
    prompt: string;
    status: string;
    checking: boolean;
    error: string | null;
    canConfirm: boolean;
  };
  editRun: boolean;
  stopRequested: boolean;
  showStop: boolean;
  /** Grows with every replay; `entry` null puts the focus in the field. */
  focus: { seq: number; entry: number | null };
}
