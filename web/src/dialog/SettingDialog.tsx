import "./SettingDialog.css";
import type { ComponentChildren } from "preact";
import { useId, useRef } from "preact/hooks";
import { CloseIcon } from "../icons/icons";
import { keepTabInside, useModal } from "./modal";

interface SettingDialogProps {
  title: string;
  /** The line under the title; also the dialog's description. */
  source: string;
  onClose: () => void;
  /** Submitting the form; the caller closes the dialog. */
  onSave: () => void;
  /** An optional action on the left of the action row. */
  alternate?: ComponentChildren;
  /** CSS selector of the field that gets the focus on opening. */
  initialField?: string;
  saveDisabled?: boolean;
  children: ComponentChildren;
}

/**
 * The frame of the workspace's small edit dialogs: a modal with a title, a
 * close button, a source line, the caller's fields and Cancel / Save. Escape,
 * the close button, Cancel and a click outside the box close it; the focus
 * returns to the element that opened it.
 */
export function SettingDialog({ title, source, onClose, onSave, alternate, initialField, saveDisabled, children }: SettingDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const pressedOutside = useRef(false);
  const titleId = useId();
  const sourceId = useId();
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useModal(ref, (dialog) => (initialField !== undefined ? dialog.querySelector<HTMLElement>(initialField) : null));

  const outside = (dialog: HTMLDialogElement, event: PointerEvent) => {
    const box = dialog.getBoundingClientRect();
    return event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom;
  };

  return (
    <dialog
      ref={ref}
      class="setting-dialog"
      aria-labelledby={titleId}
      aria-describedby={sourceId}
      onKeyDown={keepTabInside}
      onCancel={(event) => {
        event.preventDefault();
        closeRef.current();
      }}
      onPointerDown={(event) => {
        pressedOutside.current = event.target === event.currentTarget && outside(event.currentTarget, event);
      }}
      onPointerUp={(event) => {
        const both = pressedOutside.current && event.target === event.currentTarget && outside(event.currentTarget, event);
        pressedOutside.current = false;
        if (both) closeRef.current();
      }}
    >
      <form
        class="setting-dialog__form"
        method="dialog"
        // Save checks the caller's fields itself: an invalid entry keeps the
        // dialog open without the browser's message, marked by the field's style.
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          onSave();
        }}
      >
        <div class="setting-dialog__head">
          <h2 class="setting-dialog__title" id={titleId}>
            {title}
          </h2>
          <button type="button" class="icon-button" aria-label="Close" title="Close" onClick={() => closeRef.current()}>
            <CloseIcon />
          </button>
        </div>
        <p class="setting-dialog__source" id={sourceId}>
          {source}
        </p>
        <div class="setting-dialog__fields">{children}</div>
        <div class="setting-dialog__actions">
          <div class="setting-dialog__alternate">{alternate}</div>
          <button type="button" class="button button--text" onClick={() => closeRef.current()}>
            Cancel
          </button>
          <button type="submit" class="button button--primary" disabled={saveDisabled}>
            Save
          </button>
        </div>
      </form>
    </dialog>
  );
}
