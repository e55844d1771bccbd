import "./Workspace.css";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { AddPanel } from "../addpanel/AddPanel";
import { inHost } from "../channel/channel";
import { DeletionNotice } from "../deletion/DeletionNotice";
import { AiImageComparison } from "../composer/AiImageComparison";
import { Composer } from "../composer/Composer";
import { shownEdit } from "../composer/shown_edit";
import { FileEditor } from "../editor/FileEditor";
import { ImageDurationDialog } from "../editor/ImageDuration";
import { EmptyWorkspace } from "../empty/EmptyWorkspace";
import { NoFileChosen } from "../empty/NoFileChosen";
import { BatchLayers } from "../layers/BatchLayers";
import { ItemLayers } from "../layers/ItemLayers";
import { Footer } from "../footer/Footer";
import { Header } from "../header/Header";
import { UploadIcon } from "../icons/icons";
import { carriesFiles, uploadFiles, useUploading } from "../intake/intake";
import { ProcessingLog } from "../log/ProcessingLog";
import { FilesDialog } from "../files/FilesDialog";
import { Menu, type MenuEntry } from "../menu/Menu";
import { contextMenuFor, menuEntries, type MenuAction, type MenuKind } from "../menu/workspace_menus";
import { type Announcement, MessageLine } from "../message/MessageLine";
import { RenameDialog } from "../naming/RenameDialog";
import { QueuePanel } from "../queue/QueuePanel";
import { JoinedPreview } from "../joined/JoinedPreview";
import { startOfferedDownloads } from "../save/downloads";
import { SaveDock } from "../save/SaveDock";
import { ExportSettingsPanel } from "../settings/ExportSettingsPanel";
import type { Item, Snapshot } from "../state/snapshot";
import { useSnapshot } from "../state/useSnapshot";
import { intents } from "../state/workspace_client";
import { focusAfterDeletion, headerModel, itemById, showsLog } from "./rules";
import { focusFacts, isUndoDeletion, openFilesDecision } from "./shortcuts";
import { deletedText, type FocusTarget, focusAfterViewChange, movedText, queuePosition, restoredText } from "./view_focus";

/** The one open menu: which, for which item, where, and the button that opened it. */
interface OpenMenu {
  kind: MenuKind;
  itemId: string | null;
  x: number;
  y: number;
  trigger?: HTMLElement;
}

/** A context menu opened from the keyboard sits this far right of and below the element's corner. */
const KEYBOARD_MENU_OFFSET = 12;

/** The element a focus target names. */
function selectorOf(target: FocusTarget): string {
  switch (target.kind) {
    case "heading":
      return "[data-view-heading]";
    case "edit":
      return `[data-edit-for="${CSS.escape(target.id)}"]`;
    case "menu":
      return `[data-menu-for="${CSS.escape(target.id)}"]`;
    case "add":
      return ".queue__head [data-add-files]";
  }
}

/** The element a target names, when it is on screen and can take the focus. */
function usableElement(target: FocusTarget): HTMLElement | null {
  const element = document.querySelector<HTMLElement>(selectorOf(target));
  return element !== null && !(element as HTMLButtonElement).disabled ? element : null;
}

/** Whether the focus went nowhere: its element left the page, or nothing took it. */
function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || !active.isConnected;
}

/** Places that keep the pointer's and the keyboard's context menu keys to themselves. */
const OWN_MENU_KEYS = ".menu, .deletion-notice";

/** The main window: whichever view the workspace is in, its notices, and the footer. */
export function Workspace() {
  const s = useSnapshot();
  if (s === null) {
    return (
      <div class="workspace">
        <main class="workspace__main" aria-busy="true" />
        <Footer />
      </div>
    );
  }
  return <LoadedWorkspace s={s} />;
}

function LoadedWorkspace({ s }: { s: Snapshot }) {
  const uploading = useUploading();
  const busy = s.busy || uploading;
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [dropping, setDropping] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [timing, setTiming] = useState<string | null>(null);
  const [exportNoticed, setExportNoticed] = useState(false);
  // An element to focus once the snapshot that shows it has been drawn.
  const focusAfterRender = useRef<string | null>(null);
  const latest = useRef(s);
  latest.current = s;
  const [announcement, setAnnouncement] = useState<Announcement | null>(null);
  const announcements = useRef(0);
  /** Says `text` in the status region (again, if it repeats); null takes back what was said. */
  const announce = (text: string | null) => setAnnouncement(text === null ? null : { text, key: ++announcements.current });
  // The snapshot drawn last, to tell what a new one changed.
  const drawn = useRef<Snapshot | null>(null);

  // A change of view takes away the element that had the focus (the Edit
  // button, the back button, a removed file's controls): the focus moves on
  // to where the keyboard naturally carries on, and the status region says why.
  useLayoutEffect(() => {
    const before = drawn.current;
    drawn.current = s;
    if (before === null) return;
    const move = focusAfterViewChange(before, s);
    if (move === null) return;
    // What was said about the view before no longer holds.
    const element = focusLost() ? (usableElement(move.target) ?? usableElement({ kind: "heading" })) : null;
    element?.focus();
    announce(element !== null ? move.announcement : null);
  }, [s]);

  useLayoutEffect(() => {
    const selector = focusAfterRender.current;
    if (selector === null) return;
    const element = document.querySelector<HTMLElement>(selector);
    if (element !== null) {
      focusAfterRender.current = null;
      element.focus();
    }
  });

  /** Focuses the element now if it is on screen, else once a render shows it. */
  const focusSoon = (target: FocusTarget) => {
    const element = usableElement(target);
    if (element !== null) element.focus();
    else focusAfterRender.current = selectorOf(target);
  };

  // Deleting from a row's menu hands the focus to the next row (the previous
  // one after the last), or to the add button once no row is left.
  const deleteFromRow = async (id: string) => {
    const name = itemById(latest.current, id)?.name;
    const neighbour = focusAfterDeletion(latest.current.items, id);
    const after = await intents.deleteItem(id);
    if (after === null || after.items.some((item) => item.id === id) || !after.batchView) return;
    focusSoon(neighbour !== null ? { kind: "menu", id: neighbour } : { kind: "add" });
    if (name !== undefined) announce(deletedText(name));
  };

  const undo = async () => {
    const before = new Set(latest.current.items.map((item) => item.id));
    const after = await intents.undoDeletion();
    const restored = after?.items.find((item) => !before.has(item.id));
    if (after != null && restored !== undefined) {
      focusSoon({ kind: "menu", id: restored.id });
      const place = queuePosition(after.items, restored.id);
      if (place !== null) announce(restoredText(restored.name, place.position, place.count));
    }
  };

  // A row moved by the keyboard says where it went.
  const onRowMoved = (id: string, after: Snapshot) => {
    const item = itemById(after, id);
    const place = queuePosition(after.items, id);
    if (item !== undefined && place !== null) announce(movedText(item.name, place.position, place.count));
  };
  const undoRef = useRef(undo);
  undoRef.current = undo;

  const uploadingRef = useRef(uploading);
  uploadingRef.current = uploading;

  // Control/Command+Z takes back the latest deletion; Control/Command+O opens the files dialog.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const now = latest.current;
      if (isUndoDeletion(event, now, focusFacts(document.activeElement))) {
        event.preventDefault();
        void undoRef.current();
        return;
      }
      const otherDialog = document.querySelector("dialog[open]:not(.files-dialog)") !== null;
      const decision = openFilesDecision(event, now, now.busy || uploadingRef.current, otherDialog);
      if (decision === "ignore") return;
      event.preventDefault();
      if (decision === "open") void intents.openFiles(now.batchView);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  // In a browser, files dropped anywhere on the page are uploaded; the desktop host takes drops itself.
  useEffect(() => {
    if (inHost()) return;
    const onDragOver = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer !== null) event.dataTransfer.dropEffect = latest.current.busy ? "none" : "copy";
      setDropping(true);
    };
    const onDragLeave = (event: DragEvent) => {
      if (event.relatedTarget === null) setDropping(false);
    };
    const onDrop = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      setDropping(false);
      if (latest.current.busy) return;
      void uploadFiles(Array.from(event.dataTransfer?.files ?? []));
    };
    window.addEventListener("dragover", onDragOver);
    window.addEventListener("dragleave", onDragLeave);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragover", onDragOver);
      window.removeEventListener("dragleave", onDragLeave);
      window.removeEventListener("drop", onDrop);
    };
  }, []);

  // Outputs reach the user as downloads whenever the core offers one.
  useEffect(() => startOfferedDownloads(s.downloads ?? []), [s.downloads]);

  const renameItem = renaming === null ? undefined : itemById(s, renaming);
  useEffect(() => {
    if (renaming !== null && renameItem === undefined) setRenaming(null);
  }, [renaming, renameItem]);
  const openRename = (item: Item) => {
    if (!latest.current.busy && !uploading) setRenaming(item.id);
  };

  const timingItem = timing === null ? undefined : itemById(s, timing);
  useEffect(() => {
    if (timing !== null && timingItem === undefined) setTiming(null);
  }, [timing, timingItem]);
  const openDuration = (item: Item) => {
    if (!latest.current.busy && !uploading) setTiming(item.id);
  };

  const menuItem = menu === null ? undefined : itemById(s, menu.itemId);
  const facts = { s, uploading };
  const entries = menu === null ? [] : menuEntries(menu.kind, menuItem, facts);
  // A menu whose item left, whose entries are gone, or whose row left the screen closes.
  const menuGone = menu !== null && (entries.length === 0 || (menu.kind === "row" && !s.batchView));
  useEffect(() => {
    if (menuGone) setMenu(null);
  }, [menuGone]);

  const onMenuButton = (item: Item, button: HTMLButtonElement) => {
    if (menu?.kind === "row" && menu.itemId === item.id) {
      setMenu(null);
      return;
    }
    const box = button.getBoundingClientRect();
    setMenu({ kind: "row", itemId: item.id, x: box.right, y: box.bottom + 4, trigger: button });
  };

  /** Opens the context menu of the place under `target`, at the pointer or, from the keyboard, by the element. */
  const openContextMenu = (target: Element, at: { x: number; y: number } | null) => {
    const row = target.closest<HTMLElement>(".queue__rows > [data-id]");
    const { kind, itemId } = contextMenuFor(
      {
        rowId: row?.dataset.id ?? null,
        // The assistant heads the media column but is no part of the media panel.
        inMediaPanel: target.closest(".editor-grid__media") !== null && target.closest(".composer") === null,
        inExportPanel: target.closest(".export-settings") !== null,
      },
      latest.current.currentItem,
    );
    const now = latest.current;
    if (menuEntries(kind, itemById(now, itemId), { s: now, uploading }).length === 0) return;
    let position = at;
    if (position === null) {
      const box = target.getBoundingClientRect();
      position = { x: box.left + KEYBOARD_MENU_OFFSET, y: box.top + KEYBOARD_MENU_OFFSET };
    }
    setMenu({ kind, itemId, ...position });
  };

  // Only the desktop window has menus of its own; a browser keeps its context menu.
  const host = inHost();
  // The context-menu key can bring a contextmenu event right after its own keydown opened the menu.
  const keyboardOpened = useRef(false);
  const onContextMenu = (event: MouseEvent) => {
    if (!host) return;
    // The window's own menu is suppressed; listeners further out still see the event.
    event.preventDefault();
    if (keyboardOpened.current || (event.target as Element).closest(OWN_MENU_KEYS) !== null) return;
    // A keyboard-opened context menu event carries no pointer position of its own.
    const fromKeyboard = event.button !== 2 && event.clientX === 0 && event.clientY === 0;
    openContextMenu(event.target as Element, fromKeyboard ? null : { x: event.clientX, y: event.clientY });
  };
  const onMainKeyDown = (event: KeyboardEvent) => {
    if (!host || event.defaultPrevented) return;
    const menuKey = event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey);
    if (!menuKey) return;
    const target = document.activeElement;
    if (!(target instanceof HTMLElement) || !event.currentTarget || !(event.currentTarget as Element).contains(target)) return;
    if (target.closest(OWN_MENU_KEYS) !== null) return;
    event.preventDefault();
    keyboardOpened.current = true;
    setTimeout(() => {
      keyboardOpened.current = false;
    }, 0);
    openContextMenu(target, null);
  };

  const runAction = (action: MenuAction, item: Item | undefined) => {
    const now = latest.current;
    switch (action) {
      case "edit":
        if (item !== undefined) void intents.editItem(item.id);
        break;
      case "downloadOriginal":
        if (item !== undefined) void intents.downloadOriginal(item.id);
        break;
      case "export":
        if (item !== undefined) void intents.exportItems([item.id]);
        break;
      case "toggle":
        if (item !== undefined) void intents.toggleItemEnabled(item.id, true);
        break;
      case "delete":
        if (item !== undefined) void deleteFromRow(item.id);
        break;
      case "reveal":
        if (item !== undefined) void intents.revealOriginal(item.id);
        break;
      case "exportSelection":
        void intents.exportItems();
        break;
      case "saveCompleted": {
        const withOutput = now.inScope.filter((id) => itemById(now, id)?.result !== undefined);
        void intents.saveOutputs(withOutput);
        break;
      }
      case "addFiles":
        void intents.openAddPanel();
        break;
      case "manageSelection":
        void intents.openFiles(now.batchView);
        break;
    }
  };

  const menuView: MenuEntry[] = entries.map((entry) => ({
    label: entry.label,
    disabled: entry.disabled,
    destructive: entry.destructive,
    run: () => runAction(entry.action, menuItem),
  }));

  const header = headerModel(s);
  const current = itemById(s, s.currentItem);
  const edit = shownEdit(s);
  const editSource = edit === null ? undefined : itemById(s, edit.source);
  const inScope = s.inScope.map((id) => itemById(s, id)).filter((item): item is Item => item !== undefined);

  let view;
  if (s.view === "empty") view = <EmptyWorkspace adding={s.adding || uploading} busy={busy} />;
  else if (s.view === "noFile") view = <NoFileChosen />;
  else
    view = (
      <div class="editor-grid">
        <div class="editor-grid__media">
          {s.composer !== undefined && s.composer.context !== "" && <Composer key={s.composer.context} c={s.composer} />}
          {s.view === "fileEditor" && current !== undefined ? (
            <FileEditor s={s} item={current} busy={busy} onRename={openRename} onEditDuration={openDuration} />
          ) : (
            <QueuePanel
              s={s}
              menuItemId={menu?.kind === "row" ? menu.itemId : null}
              onMenuButton={onMenuButton}
              addDisabled={busy}
              onRename={openRename}
              onEditDuration={openDuration}
              onMovedByKey={onRowMoved}
            />
          )}
          {s.view === "batchEditor" && edit !== null && editSource !== undefined && s.composer !== undefined && (
            <AiImageComparison item={editSource} edit={edit} composer={s.composer} disabled={busy} />
          )}
          {s.batchView && s.joined?.record != null && (
            <JoinedPreview joined={s.joined} busy={busy} />
          )}
        </div>
        <div class="editor-grid__settings">
          <ExportSettingsPanel s={s} inScope={inScope} adding={s.adding || uploading} />
          {s.view === "fileEditor" && current !== undefined && !s.exporting && <ItemLayers item={current} disabled={busy} />}
          {s.view === "batchEditor" && (
            <BatchLayers
              s={s}
              busy={busy}
              joined={s.joined?.record ? {
                length: s.joined.range.end - s.joined.range.start,
                format: s.joined.record.format,
                rangeStart: s.joined.range.start,
                rangeEnd: s.joined.range.end,
                onSeek: (seconds) => void intents.setJoinedCursor(seconds),
              } : undefined}
            />
          )}
        </div>
      </div>
    );

  return (
    <div class={dropping ? "workspace workspace--dropping" : "workspace"}>
      {header !== null && <Header model={header} />}
      <main class={`workspace__main workspace__main--${s.view}`} onContextMenu={onContextMenu} onKeyDown={onMainKeyDown}>
        {view}
        <SaveDock
          s={s}
          inScope={inScope}
          uploading={uploading}
          noticed={exportNoticed}
          onNoticed={() => setExportNoticed(true)}
          withPanel={s.view === "fileEditor" || s.view === "batchEditor"}
          message={<MessageLine text={s.message} busy={busy} announcement={announcement} />}
        />
        <div class="workspace__below">{showsLog(s) && <ProcessingLog entries={s.activity} open={s.logOpen} />}</div>
        {/* Floating, but part of the main area for assistive technology. */}
        <DeletionNotice
          pending={s.pendingDeletion}
          busy={s.busy}
          onUndo={() => void undo()}
          onDismiss={() => void intents.dismissDeletion()}
        />
        {menu !== null && !menuGone && (
          <Menu
            key={`${menu.kind}:${menu.itemId ?? ""}:${menu.x}:${menu.y}`}
            x={menu.x}
            y={menu.y}
            trigger={menu.trigger}
            entries={menuView}
            onClose={() => setMenu(null)}
          />
        )}
      </main>
      <Footer />
      <AddPanel open={s.addPanelOpen} busy={busy} message={s.message} />
      {s.showFiles && <FilesDialog s={s} busy={busy} />}
      {renameItem !== undefined && <RenameDialog s={s} item={renameItem} onClose={() => setRenaming(null)} />}
      {timingItem !== undefined && (
        <ImageDurationDialog item={timingItem} defaultSeconds={s.sequence.seconds} busy={busy} onClose={() => setTiming(null)} />
      )}
      {dropping && (
        <div class="drop-veil" aria-hidden="true">
          <UploadIcon size={32} />
          <p>Drop files here</p>
        </div>
      )}
    </div>
  );
}
