import "./Workspace.css";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { AddPanel } from "../addpanel/AddPanel";
import { inHost } from "../channel/channel";
import { DeletionNotice } from "../deletion/DeletionNotice";
import { FileEditor } from "../editor/FileEditor";
import { EmptyWorkspace } from "../empty/EmptyWorkspace";
import { NoFileChosen } from "../empty/NoFileChosen";
import { Footer } from "../footer/Footer";
import { Header } from "../header/Header";
import { UploadIcon } from "../icons/icons";
import { carriesFiles, uploadFiles, useUploading } from "../intake/intake";
import { ProcessingLog } from "../log/ProcessingLog";
import { Menu, type MenuEntry } from "../menu/Menu";
import { MessageLine } from "../message/MessageLine";
import { RenameDialog } from "../naming/RenameDialog";
import { QueuePanel } from "../queue/QueuePanel";
import { startOfferedDownloads } from "../save/downloads";
import { SavePanel } from "../save/SavePanel";
import { ExportSettingsPanel } from "../settings/ExportSettingsPanel";
import { rowMenuEntries } from "../queue/row_menu";
import type { Item, Snapshot } from "../state/snapshot";
import { useSnapshot } from "../state/useSnapshot";
import { intents } from "../state/workspace_client";
import { headerModel, itemById, showsLog } from "./rules";
import { focusFacts, isUndoDeletion } from "./shortcuts";

interface OpenRowMenu {
  itemId: string;
  x: number;
  y: number;
  trigger: HTMLElement;
}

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
  const [rowMenu, setRowMenu] = useState<OpenRowMenu | null>(null);
  const [dropping, setDropping] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [exportNoticed, setExportNoticed] = useState(false);
  // An element to focus once the snapshot that shows it has been drawn.
  const focusAfterRender = useRef<string | null>(null);
  const latest = useRef(s);
  latest.current = s;

  useLayoutEffect(() => {
    const selector = focusAfterRender.current;
    if (selector === null) return;
    const element = document.querySelector<HTMLElement>(selector);
    if (element !== null) {
      focusAfterRender.current = null;
      element.focus();
    }
  });

  const undo = async () => {
    const before = new Set(latest.current.items.map((item) => item.id));
    const after = await intents.undoDeletion();
    const restored = after?.items.find((item) => !before.has(item.id));
    if (restored !== undefined) {
      const selector = `[data-menu-for="${CSS.escape(restored.id)}"]`;
      const button = document.querySelector<HTMLElement>(selector);
      if (button !== null) button.focus();
      else focusAfterRender.current = selector;
    }
  };
  const undoRef = useRef(undo);
  undoRef.current = undo;

  // Control/Command+Z takes back the latest deletion.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isUndoDeletion(event, latest.current, focusFacts(document.activeElement))) return;
      event.preventDefault();
      void undoRef.current();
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

  const menuItem = rowMenu === null ? undefined : itemById(s, rowMenu.itemId);
  useEffect(() => {
    if (rowMenu !== null && (menuItem === undefined || !s.batchView)) setRowMenu(null);
  }, [rowMenu, menuItem, s.batchView]);

  const onMenuButton = (item: Item, button: HTMLButtonElement) => {
    if (rowMenu?.itemId === item.id) {
      setRowMenu(null);
      return;
    }
    const box = button.getBoundingClientRect();
    setRowMenu({ itemId: item.id, x: box.right, y: box.bottom + 4, trigger: button });
  };

  const rowEntries = (item: Item): MenuEntry[] =>
    rowMenuEntries(item, s.busy).map((entry) => ({
      label: entry.label,
      disabled: entry.disabled,
      destructive: entry.destructive,
      run: () => {
        if (entry.action === "edit") void intents.editItem(item.id);
        else if (entry.action === "toggle") void intents.toggleItemEnabled(item.id, true);
        else void intents.deleteItem(item.id);
      },
    }));

  const header = headerModel(s);
  const current = itemById(s, s.currentItem);
  const inScope = s.inScope.map((id) => itemById(s, id)).filter((item): item is Item => item !== undefined);

  let view;
  if (s.view === "empty") view = <EmptyWorkspace adding={s.adding || uploading} busy={busy} />;
  else if (s.view === "noFile") view = <NoFileChosen />;
  else
    view = (
      <div class="editor-grid">
        <div class="editor-grid__media">
          {s.view === "fileEditor" && current !== undefined ? (
            <FileEditor item={current} renameDisabled={busy} onRename={openRename} />
          ) : (
            <QueuePanel
              s={s}
              menuItemId={rowMenu?.itemId ?? null}
              onMenuButton={onMenuButton}
              addDisabled={busy}
              onRename={openRename}
            />
          )}
        </div>
        <ExportSettingsPanel s={s} inScope={inScope} adding={s.adding || uploading} />
        <div class="editor-grid__save">
          <SavePanel
            s={s}
            inScope={inScope}
            uploading={uploading}
            noticed={exportNoticed}
            onNoticed={() => setExportNoticed(true)}
          />
        </div>
      </div>
    );

  return (
    <div class={dropping ? "workspace workspace--dropping" : "workspace"}>
      {header !== null && <Header model={header} />}
      <main class={`workspace__main workspace__main--${s.view}`}>
        {view}
        <div class="workspace__below">
          <MessageLine text={s.message} />
          {showsLog(s) && <ProcessingLog entries={s.activity} open={s.logOpen} />}
        </div>
      </main>
      <Footer />
      <AddPanel open={s.addPanelOpen} busy={busy} message={s.message} />
      <DeletionNotice
        pending={s.pendingDeletion}
        busy={s.busy}
        onUndo={() => void undo()}
        onDismiss={() => void intents.dismissDeletion()}
      />
      {rowMenu !== null && menuItem !== undefined && (
        <Menu
          x={rowMenu.x}
          y={rowMenu.y}
          trigger={rowMenu.trigger}
          entries={rowEntries(menuItem)}
          onClose={() => setRowMenu(null)}
        />
      )}
      {renameItem !== undefined && <RenameDialog s={s} item={renameItem} onClose={() => setRenaming(null)} />}
      {dropping && (
        <div class="drop-veil" aria-hidden="true">
          <UploadIcon size={32} />
          <p>Drop files here</p>
        </div>
      )}
    </div>
  );
}
