import "./SavePanel.css";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { DockIcon, DownloadIcon, ExportIcon, FloatIcon, StopIcon } from "../icons/icons";
import type { Item, Snapshot } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { DestinationDialog } from "./DestinationDialog";
import { exportButton, type SavePlacement, saveButton } from "./save_rules";

interface SavePanelProps {
  s: Snapshot;
  inScope: Item[];
  uploading: boolean;
  /** The export button has had the pointer rest on it or been pressed. */
  noticed: boolean;
  onNoticed: () => void;
  /** The toggle between floating at the window's edge and staying docked below the editors. */
  dockToggle: SavePlacement["toggle"];
}

/** Below the editors: where outputs go, the export button with its cancel, and the save button. */
export function SavePanel({ s, inScope, uploading, noticed, onNoticed, dockToggle }: SavePanelProps) {
  const [destinationOpen, setDestinationOpen] = useState(false);
  const toggleRef = useRef<HTMLButtonElement>(null);
  // Docking puts the panel back in its place, which may be far below: follow it there.
  const revealToggle = useRef(false);
  useLayoutEffect(() => {
    if (!revealToggle.current || !s.saveDocked) return;
    revealToggle.current = false;
    toggleRef.current?.scrollIntoView({ block: "nearest", inline: "nearest" });
  });
  const run = exportButton(s, uploading);
  const save = saveButton(s, inScope);
  const destinationDisabled = s.busy || uploading || s.save.inProgress;

  const classes = ["button", "button--primary", "button--large", "export-button"];
  if (!noticed) classes.push("export-button--unnoticed");

  return (
    <section class="save-panel panel" aria-label="Save file panel">
      <div class="save-panel__text">
        <h2 class="save-panel__heading">{s.save.heading}</h2>
        <p class="save-panel__destination">
          Destination:{" "}
          <button
            type="button"
            class="link-button"
            aria-label={`Destination: ${s.save.destinationText}`}
            aria-haspopup="dialog"
            disabled={destinationDisabled}
            onClick={() => setDestinationOpen(true)}
          >
            {s.save.destinationText}
          </button>
        </p>
      </div>
      <div class="save-panel__actions">
        {s.canCancel && (
          <button
            type="button"
            class="icon-button save-panel__cancel"
            aria-label="Cancel export"
            title="Cancel export"
            onClick={() => void intents.cancelExport()}
          >
            <StopIcon />
          </button>
        )}
        <button
          type="button"
          class={classes.join(" ")}
          aria-label={run.label}
          title={run.label}
          disabled={!run.enabled}
          onPointerEnter={() => {
            if (run.enabled) onNoticed();
          }}
          onClick={() => {
            onNoticed();
            void intents.exportItems();
          }}
        >
          <ExportIcon />
          {run.label}
        </button>
        {save !== null && (
          <button
            type="button"
            class="icon-button save-panel__save"
            aria-label={save.label}
            title={save.label}
            disabled={!save.enabled}
            onClick={() => void intents.saveOutputs(inScope.filter((item) => item.result !== undefined).map((item) => item.id))}
          >
            <DownloadIcon />
          </button>
        )}
        {dockToggle !== null && (
          <button
            ref={toggleRef}
            type="button"
            class="icon-button save-panel__dock"
            aria-label={dockToggle.label}
            title={dockToggle.title}
            onClick={() => {
              const docking = !s.saveDocked;
              revealToggle.current = docking;
              void intents.setSaveDocked(docking);
            }}
          >
            {s.saveDocked ? <FloatIcon /> : <DockIcon />}
          </button>
        )}
      </div>
      {destinationOpen && <DestinationDialog s={s} onClose={() => setDestinationOpen(false)} />}
    </section>
  );
}
