import "./AddPanel.css";
import { useEffect, useRef, useState } from "preact/hooks";
import { CloseIcon, UploadIcon } from "../icons/icons";
import { chooseFiles } from "../intake/intake";
import type { SampleGroup } from "../state/snapshot";
import { intents, listSamples } from "../state/workspace_client";

interface AddPanelProps {
  open: boolean;
  /** An addition or run is going on (browser uploads included). */
  busy: boolean;
  message: string;
}

/** The modal "Add files" dialog: own files, or one of the built-in samples. */
export function AddPanel({ open, busy, message }: AddPanelProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const returnFocus = useRef<HTMLElement | null>(null);
  const pressedOutside = useRef(false);
  const [groups, setGroups] = useState<SampleGroup[]>([]);
  // The message line when the panel opened; the panel repeats only what is new.
  const [openingMessage, setOpeningMessage] = useState("");
  const busyRef = useRef(busy);
  busyRef.current = busy;

  useEffect(() => {
    const element = dialog.current;
    if (element === null) return;
    if (open && !element.open) {
      const active = document.activeElement;
      returnFocus.current = active instanceof HTMLElement ? active : null;
      setOpeningMessage(message);
      element.showModal();
      if (groups.length === 0) {
        listSamples().then(setGroups, (error: unknown) => console.error(`No sample list: ${String(error)}`));
      }
    } else if (!open && element.open) {
      element.close();
      const back = returnFocus.current;
      returnFocus.current = null;
      if (back !== null && back.isConnected) back.focus();
    }
  }, [open]);

  const requestClose = () => {
    if (!busyRef.current) void intents.closeAddPanel();
  };

  // Escape arrives as the dialog's cancel event; the core decides whether it stays open.
  const onCancel = (event: Event) => {
    event.preventDefault();
    requestClose();
  };

  // The browser may close a modal dialog on its own (a repeated Escape); the
  // panel follows the workspace, so it asks to close or opens again.
  const openRef = useRef(open);
  openRef.current = open;
  const onClose = () => {
    const element = dialog.current;
    if (element === null || !openRef.current) return;
    if (busyRef.current) element.showModal();
    else void intents.closeAddPanel();
  };

  const outsideBox = (event: PointerEvent) => {
    const element = dialog.current;
    if (element === null || event.target !== element) return false;
    const box = element.getBoundingClientRect();
    return event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
  };

  const chooseSample = (event: Event) => {
    const select = event.currentTarget as HTMLSelectElement;
    const id = select.value;
    select.value = "";
    if (id === "" || busy) return;
    setOpeningMessage("");
    void intents.loadSample(id);
  };

  const status = message !== openingMessage ? message : "";

  return (
    <dialog
      ref={dialog}
      class="add-panel"
      aria-labelledby="add-panel-heading"
      onCancel={onCancel}
      onClose={onClose}
      onPointerDown={(e) => {
        pressedOutside.current = outsideBox(e);
      }}
      onPointerUp={(e) => {
        if (pressedOutside.current && outsideBox(e)) requestClose();
        pressedOutside.current = false;
      }}
    >
      {open && (
        <div class="add-panel__body">
          <div class="add-panel__head">
            <h2 id="add-panel-heading">Add files</h2>
            <button type="button" class="icon-button" aria-label="Close add files" onClick={requestClose}>
              <CloseIcon />
            </button>
          </div>
          <div class="add-panel__drop">
            <UploadIcon size={28} />
            <p class="add-panel__drop-title">Drop files here</p>
            <p class="add-panel__drop-text">Add video, audio, or images to this batch.</p>
          </div>
          <button type="button" class="button button--primary add-panel__add" disabled={busy} onClick={chooseFiles}>
            <UploadIcon />
            {busy ? "Opening…" : "Add files"}
          </button>
          <div class="add-panel__samples">
            <select class="select" aria-label="Add sample files" value="" disabled={busy} onChange={chooseSample}>
              <option value="" disabled>
                Add sample files
              </option>
              {groups.map((group) => (
                <optgroup key={group.group} label={group.group}>
                  {group.samples.map((sample) => (
                    <option key={sample.id} value={sample.id}>
                      {sample.label}
                    </option>
                  ))}
                </optgroup>
              ))}
            </select>
            <a class="add-panel__credits" href="/sample-credits.html" target="_blank" rel="noopener">
              Sample credits
            </a>
          </div>
          {status !== "" && (
            <p class="add-panel__status" role="status">
              {status}
            </p>
          )}
        </div>
      )}
    </dialog>
  );
}
