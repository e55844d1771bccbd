// The one connection between this screen and the workspace core: snapshots in,
// intents out.

import { invoke, onDisconnected, onHostEvent, openPage } from "../channel/channel";
import { readStoredPattern } from "../naming/default_pattern";
import { commitPreviewPosition } from "../preview/commit_position";
import type { ConflictPolicy, IntentAnswer, SampleGroup, Snapshot, ToolTab } from "./snapshot";
import { inTurn } from "./in_turn";
import { createStore } from "./store";

export const store = createStore();
const ordered = inTurn();

let connected = false;

/** Subscribes to snapshots, then asks for the current one. Safe to call more than once. */
export function connectWorkspace(): void {
  if (connected) return;
  connected = true;
  openPage().catch((error: unknown) => showDisconnected(describe(error)));
  onDisconnected(showDisconnected);
  onHostEvent("state", (payload) => store.offer(payload as Snapshot));
  void send("setDefaultPattern", { pattern: readStoredPattern(() => window.localStorage) });
  invoke<Snapshot>("getState").then(
    (snapshot) => store.offer(snapshot),
    (error: unknown) => console.error(`Could not read the workspace: ${describe(error)}`),
  );
}

// Without a workspace of its own the page can do nothing; say so where the
// message line would be.
function showDisconnected(text: string): void {
  console.error(`Could not open this page's workspace: ${text}`);
  const notice = document.createElement("p");
  notice.setAttribute("role", "alert");
  notice.className = "page-disconnected";
  notice.textContent = text;
  document.body.prepend(notice);
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Sends an intent and resolves once the screen has the snapshot that shows its
 * effect. Intents reach the core in the order they are sent. A refused intent
 * is logged and resolves to null: the core answers guarded intents normally,
 * so a refusal means a fault, not a user error.
 */
export function send(command: string, args: object = {}): Promise<Snapshot | null> {
  return settle(command, ordered(() => invoke<IntentAnswer>(command, args)));
}

/**
 * Sends an addition of files, which the core answers only once they are all
 * in (after a file dialog, or a sample made): it goes at once and holds up no
 * intent sent after it.
 */
function sendAddition(command: string, args: object = {}): Promise<Snapshot | null> {
  return settle(command, invoke<IntentAnswer>(command, args));
}

async function settle(command: string, answered: Promise<IntentAnswer>): Promise<Snapshot | null> {
  let answer: IntentAnswer;
  try {
    answer = await answered;
  } catch (error) {
    console.error(`“${command}” was refused: ${describe(error)}`);
    return null;
  }
  return store.whenVersion(answer.version);
}

export function listSamples(): Promise<SampleGroup[]> {
  return invoke<SampleGroup[]>("listSamples");
}

/** Intents by name, so components read as what they do. */
export const intents = {
  editItem: (id: string) => send("editItem", { id }),
  backToBatch: () => send("backToBatch"),
  toggleItemEnabled: (id: string, stayInBatch: boolean) => send("toggleItemEnabled", { id, stayInBatch }),
  moveItem: (draggedId: string, targetId: string) => send("moveItem", { draggedId, targetId }),
  deleteItem: (id: string) => send("deleteItem", { id }),
  undoDeletion: () => send("undoDeletion"),
  dismissDeletion: () => send("dismissDeletion"),
  pickFiles: () => sendAddition("pickFiles"),
  loadSample: (id: string) => sendAddition("loadSample", { id }),
  addGeneratedSample: () => sendAddition("addGeneratedSample"),
  addGeneratedSamples: () => sendAddition("addGeneratedSamples"),
  /** A sample workflow: loads its files, applies its settings and leaves what to try on the message line. */
  loadScenario: (id: string) => sendAddition("loadScenario", { id }),
  openAddPanel: () => send("openAddPanel"),
  closeAddPanel: () => send("closeAddPanel"),
  setQueueExpanded: (expanded: boolean) => send("setQueueExpanded", { expanded }),
  setLogOpen: (open: boolean) => send("setLogOpen", { open }),
  showMessage: (text: string, prefix?: string) => send("showMessage", prefix === undefined ? { text } : { text, prefix }),
  /** Every settings control: the change goes to all items in scope unless ids are given. */
  changeItemSettings: (change: Record<string, unknown>, itemIds?: string[]) =>
    send("changeItemSettings", itemIds === undefined ? { change } : { change, itemIds }),
  setDefaultPattern: (pattern: string | null) => send("setDefaultPattern", { pattern }),
  renameOutput: (id: string, mode: NamingMode, text: string) => send("renameOutput", { id, mode, text }),
  /** A playing preview stops first, so a frame is taken where it stopped. */
  exportItems: async (ids?: string[]) => {
    await commitPreviewPosition();
    return send("exportItems", ids === undefined ? {} : { ids });
  },
  cancelExport: () => send("cancelExport"),
  saveOutputs: (ids?: string[]) => send("saveOutputs", ids === undefined ? {} : { ids }),
  openFiles: (managingBatch: boolean) => send("openFiles", { managingBatch }),
  closeFiles: () => send("closeFiles"),
  enableAllFiles: (enabled: boolean) => send("enableAllFiles", { enabled }),
  finishFiles: () => send("finishFiles"),
  downloadOriginal: (id: string) => send("downloadOriginal", { id }),
  revealOriginal: (id: string) => send("revealOriginal", { id }),
  setTab: (tab: ToolTab) => send("setTab", { tab }),
  setSaveDocked: (docked: boolean) => send("setSaveDocked", { docked }),
  setImageDefaultDuration: (seconds: number) => send("setImageDefaultDuration", { seconds }),
  setImageDuration: (id: string, seconds: number, makeDefault: boolean) => send("setImageDuration", { id, seconds, makeDefault }),
  useDefaultImageDuration: (id: string) => send("useDefaultImageDuration", { id }),
  /** The preview position (the item's cursor); the core keeps it within the trim. */
  setPreviewPosition: (id: string, seconds: number) => send("setPreviewPosition", { id, seconds }),
  /** The Batch Editor's shared layers, replaced whole. */
  setBatchLayers: (layers: unknown[]) => send("setBatchLayers", { layers }),
  /** The composer's field changed: cancels what runs and clears the last outcome. */
  composerType: (text: string) => send("composerType", { text }),
  /** Runs the composer's request; with `text`, puts it in the field first. */
  composerRun: (text?: string) => send("composerRun", text === undefined ? {} : { text }),
  composerEditEntry: (index: number) => send("composerEditEntry", { index }),
  composerCancelEdit: () => send("composerCancelEdit"),
  composerDeleteEntry: () => send("composerDeleteEntry"),
  composerSetCollapsed: (collapsed: boolean) => send("composerSetCollapsed", { collapsed }),
  composerConfirmEdit: () => send("composerConfirmEdit"),
  composerCancelConfirmation: () => send("composerCancelConfirmation"),
  composerStopEdits: () => send("composerStopEdits"),
  composerShowPreview: (index: number) => send("composerShowPreview", { index }),
  composerKeepPreviews: () => send("composerKeepPreviews"),
  composerDiscardPreviews: () => send("composerDiscardPreviews"),
  setBatchExport: (join: boolean) => send("setBatchExport", { join }),
  setJoinedFormat: (format: string) => send("setJoinedFormat", { format }),
  setJoinedGif: (change: Record<string, unknown>) => send("setJoinedGif", { change }),
  setJoinedResizeMode: (mode: string | null) => send("setJoinedResizeMode", { mode }),
  setJoinedDimension: (axis: "width" | "height", value: number) => send("setJoinedDimension", { axis, value }),
  toggleJoinedLock: () => send("toggleJoinedLock"),
  setJoinedTrim: (change: { start?: number; end?: number }) => send("setJoinedTrim", change),
  setJoinedCursor: (seconds: number) => send("setJoinedCursor", { seconds }),
  setJoinedBackground: (color: string, transparent: boolean) => send("setJoinedBackground", { color, transparent }),
  setCombinedFps: (fps: number) => send("setCombinedFps", { fps }),
  setJoinedTool: (tool: string) => send("setJoinedTool", { tool }),
  buildJoinedAudioComparison: () => send("buildJoinedAudioComparison"),
  cancelJoinedAudioComparison: () => send("cancelJoinedAudioComparison"),
  setSaveDestination: (kind: "download" | "desktop", conflict: ConflictPolicy) =>
    send("setSaveDestination", { kind, conflict }),
};

export type NamingMode = "file" | "pattern";

/** The rename dialog's live example; null when no name can be shown. */
export async function previewOutputName(id: string, mode: NamingMode, text: string): Promise<string | null> {
  const answer = await invoke<{ name: string | null }>("previewOutputName", { id, mode, text });
  return answer.name;
}

/** The host's folder dialog: the chosen folder's label, or null when cancelled. Rejects with the failure text. */
export async function chooseExportFolder(): Promise<{ label: string } | null> {
  const answer = await invoke<{ version: number; folder: { label: string } | null }>("chooseExportFolder");
  await store.whenVersion(answer.version);
  return answer.folder;
}
