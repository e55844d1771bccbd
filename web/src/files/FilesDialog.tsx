import "./FilesDialog.css";
import { useLayoutEffect, useRef } from "preact/hooks";
import { keepTabInside, useModal } from "../dialog/modal";
import { CloseIcon, PlusIcon } from "../icons/icons";
import { chooseFiles } from "../intake/intake";
import type { Snapshot } from "../state/snapshot";
import { intents, store } from "../state/workspace_client";
import { doneLabel, fileDetail, selectAllButton } from "./files_rules";

interface FilesDialogProps {
  s: Snapshot;
  /** A run or an addition is going on (browser uploads included). */
  busy: boolean;
}

/**
 * "Your files": which files take part. It stays open while files are enabled
 * or added, and closes through its close button, Escape or Done.
 */
export function FilesDialog({ s, busy }: FilesDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  useModal(ref, (dialog) => dialog);
  const select = selectAllButton(s.items);
  const close = () => void intents.closeFiles();

  // The button is disabled while the sample is added, which would drop the
  // focus to the page: the dialog holds it meanwhile, and the button takes it
  // back once the addition is over and the button usable again.
  const sampleButton = useRef<HTMLButtonElement>(null);
  const refocusSample = useRef(false);
  const giveBackFocus = () => {
    const dialog = ref.current;
    const button = sampleButton.current;
    if (!refocusSample.current || dialog === null || button === null || button.disabled) return;
    refocusSample.current = false;
    const active = document.activeElement;
    if (active === null || active === document.body || active === dialog) button.focus();
  };
  useLayoutEffect(giveBackFocus);
  const addSample = async (add: () => Promise<unknown> = intents.addGeneratedSample) => {
    ref.current?.focus({ preventScroll: true });
    await add();
    refocusSample.current = true;
    giveBackFocus();
  };

  return (
    <dialog
      ref={ref}
      class="files-dialog"
      aria-label="Files"
      tabIndex={-1}
      onKeyDown={keepTabInside}
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
      onClose={() => {
        // The browser can close a modal by itself (a repeated Escape); the workspace follows.
        // Closing because the workspace closed it (this dialog going away) asks for nothing.
        if (store.current()?.showFiles === true) close();
      }}
    >
      <div class="files-dialog__head">
        <h2 class="files-dialog__heading">Your files</h2>
        <button type="button" class="icon-button" aria-label="Close files" title="Close files" onClick={close}>
          <CloseIcon />
        </button>
      </div>
      <p class="files-dialog__text">Select one for a quick edit, or several for the batch workbench.</p>
      <button
        type="button"
        class="button button--text files-dialog__select"
        disabled={s.exporting}
        onClick={() => void intents.enableAllFiles(select.enable)}
      >
        {select.label}
      </button>
      <ul class="files-dialog__list">
        {s.items.map((item) => (
          <li key={item.id}>
            <label class="files-dialog__file">
              <input
                type="checkbox"
                checked={item.enabled}
                disabled={s.exporting}
                onChange={(event) => {
                  // The box shows the click at once; the core's answer settles it (a refused toggle turns it back).
                  const box = event.currentTarget as HTMLInputElement;
                  void intents.toggleItemEnabled(item.id, s.managingBatch).then((after) => {
                    const now = after?.items.find((other) => other.id === item.id);
                    if (now !== undefined && box.isConnected) box.checked = now.enabled;
                  });
                }}
              />
              <span class="files-dialog__name">{item.name}</span>
              <small class="files-dialog__detail">{fileDetail(item)}</small>
            </label>
          </li>
        ))}
      </ul>
      <div class="files-dialog__samples">
        <button type="button" class="button files-dialog__secondary" disabled={busy} ref={sampleButton} onClick={() => void addSample()}>
          Add generated sample
        </button>
        <button type="button" class="button files-dialog__secondary" disabled={busy} onClick={() => void addSample(intents.addGeneratedSamples)}>
          Add sample images
        </button>
      </div>
      <button type="button" class="button files-dialog__secondary files-dialog__add" disabled={busy} onClick={chooseFiles}>
        <PlusIcon />
        Add files
      </button>
      <button type="button" class="button button--primary files-dialog__done" onClick={() => void intents.finishFiles()}>
        {doneLabel(s.items)}
      </button>
    </dialog>
  );
}
