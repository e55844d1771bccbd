// The one connection between this screen and the workspace core: snapshots in,
// intents out.

import { invoke, onHostEvent } from "../channel/channel";
import type { IntentAnswer, SampleGroup, Snapshot } from "./snapshot";
import { createStore } from "./store";

export const store = createStore();

let connected = false;

/** Subscribes to snapshots, then asks for the current one. Safe to call more than once. */
export function connectWorkspace(): void {
  if (connected) return;
  connected = true;
  onHostEvent("state", (payload) => store.offer(payload as Snapshot));
  invoke<Snapshot>("getState").then(
    (snapshot) => store.offer(snapshot),
    (error: unknown) => console.error(`Could not read the workspace: ${describe(error)}`),
  );
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Sends an intent and resolves once the screen has the snapshot that shows its
 * effect. A refused intent is logged and resolves to null: the core answers
 * guarded intents normally, so a refusal means a fault, not a user error.
 */
export async function send(command: string, args: object = {}): Promise<Snapshot | null> {
  let answer: IntentAnswer;
  try {
    answer = await invoke<IntentAnswer>(command, args);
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
  pickFiles: () => send("pickFiles"),
  loadSample: (id: string) => send("loadSample", { id }),
  addGeneratedSample: () => send("addGeneratedSample"),
  openAddPanel: () => send("openAddPanel"),
  closeAddPanel: () => send("closeAddPanel"),
  setQueueExpanded: (expanded: boolean) => send("setQueueExpanded", { expanded }),
  setLogOpen: (open: boolean) => send("setLogOpen", { open }),
  showMessage: (text: string, prefix?: string) => send("showMessage", prefix === undefined ? { text } : { text, prefix }),
};
