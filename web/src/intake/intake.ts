// Getting the user's files into the workspace. In the desktop window the host
// shows its file dialog and takes drops itself; in a browser the files are
// chosen or dropped on the page and uploaded one after another.

import { useEffect, useState } from "preact/hooks";
import { inHost, pageParameter } from "../channel/channel";
import { intents, store } from "../state/workspace_client";

/** The session's whole budget of source bytes; a larger file is never sent. */
const SOURCE_BUDGET = 104_857_600;
const BUDGET_TEXT = "This prototype supports up to 100 MB of source files per session.";

let uploading = false;
const listeners = new Set<(value: boolean) => void>();

function setUploading(value: boolean): void {
  uploading = value;
  for (const listener of [...listeners]) listener(value);
}

/** True while a browser upload of several files is going on, between its single additions too. */
export function useUploading(): boolean {
  const [value, setValue] = useState(uploading);
  useEffect(() => {
    listeners.add(setValue);
    setValue(uploading);
    return () => {
      listeners.delete(setValue);
    };
  }, []);
  return value;
}

/** The upload answer of the core. */
interface UploadAnswer {
  version: number;
  added: string[];
}

/**
 * Uploads the files one after another, each as its own addition. The core
 * reports each refused file in the message line and clears that line at the
 * start of the next addition, so the reports are gathered here and shown
 * together at the end, one file per line.
 */
export async function uploadFiles(files: readonly File[]): Promise<void> {
  if (files.length === 0 || uploading) return;
  setUploading(true);
  const reports: string[] = [];
  // A refusal of the upload itself never reached the message line.
  let unreported = false;
  try {
    for (const file of files) {
      // The channel refuses it from its length too; not sending it spares
      // reading the file and a connection cut off mid-upload.
      if (file.size > SOURCE_BUDGET) {
        reports.push(`${file.name}: ${BUDGET_TEXT}`);
        unreported = true;
        continue;
      }
      let response: Response;
      try {
        response = await fetch(`/upload?name=${encodeURIComponent(file.name)}${await pageParameter()}`, {
          method: "POST",
          headers: { "Content-Type": "application/octet-stream" },
          credentials: "same-origin",
          body: file,
        });
      } catch (error) {
        reports.push(`${file.name}: ${error instanceof Error ? error.message : String(error)}`);
        unreported = true;
        continue;
      }
      if (!response.ok) {
        const text = (await response.text()).trim();
        reports.push(`${file.name}: ${text !== "" ? text : `the upload failed (status ${response.status})`}`);
        unreported = true;
        continue;
      }
      const answer = (await response.json()) as UploadAnswer;
      const snapshot = await store.whenVersion(answer.version);
      if (answer.added.length === 0 && snapshot.message.trim() !== "") reports.push(snapshot.message.trim());
    }
    if (reports.length > 0 && (unreported || files.length > 1)) await intents.showMessage(reports.join("\n"));
  } finally {
    setUploading(false);
  }
}

let chooser: HTMLInputElement | null = null;

/** Opens the browser's own file chooser and uploads what the user picks. */
function chooseInBrowser(): void {
  chooser?.remove();
  const input = document.createElement("input");
  input.type = "file";
  input.multiple = true;
  input.hidden = true;
  input.addEventListener("change", () => {
    const files = Array.from(input.files ?? []);
    input.remove();
    if (chooser === input) chooser = null;
    void uploadFiles(files);
  });
  input.addEventListener("cancel", () => {
    input.remove();
    if (chooser === input) chooser = null;
  });
  document.body.append(input);
  chooser = input;
  input.click();
}

/** "Choose files" and "Add files": the host's dialog in the desktop window, else the browser's. */
export function chooseFiles(): void {
  const s = store.current();
  if (s === null || s.busy || uploading) return;
  if (inHost()) void intents.pickFiles();
  else chooseInBrowser();
}

/** True when a drag carries files from outside the page. */
export function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes("Files");
}
