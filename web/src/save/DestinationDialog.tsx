import { useEffect, useId, useRef, useState } from "preact/hooks";
import { SettingDialog } from "../dialog/SettingDialog";
import type { ConflictPolicy, Snapshot } from "../state/snapshot";
import { chooseExportFolder, intents } from "../state/workspace_client";
import { downloadChoiceText } from "./save_rules";

type Working = { kind: "download"; conflict: ConflictPolicy } | { kind: "desktop"; label: string; conflict: ConflictPolicy };

/** Why a browser page offers no folder: only the desktop window may write into one. */
const FOLDERS_NEED_THE_WINDOW = "Saving into a folder needs the Corvelo window. Here, downloads go to your browser’s download folder.";

/** "Export destination": a working copy of destination and policy, kept only on Save. */
export function DestinationDialog({ s, onClose }: { s: Snapshot; onClose: () => void }) {
  const reasonId = useId();
  const [working, setWorking] = useState<Working>(() =>
    s.save.destination.kind === "desktop"
      ? { kind: "desktop", label: s.save.destination.label, conflict: s.save.conflict }
      : { kind: "download", conflict: s.save.conflict },
  );
  const [failed, setFailed] = useState(false);
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const chooseFolder = async () => {
    setFailed(false);
    try {
      const folder = await chooseExportFolder();
      if (folder !== null && open.current) setWorking((w) => ({ kind: "desktop", label: folder.label, conflict: w.conflict }));
    } catch {
      if (open.current) setFailed(true);
    }
  };

  return (
    <SettingDialog
      title="Export destination"
      source="Choose where Corvelo saves exports."
      onClose={onClose}
      onSave={() => {
        void intents.setSaveDestination(working.kind, working.conflict);
        onClose();
      }}
    >
      <div class="toggle-group" role="group" aria-label="Destination options">
        <button
          type="button"
          class="toggle"
          aria-pressed={working.kind === "download" ? "true" : "false"}
          onClick={() => setWorking((w) => ({ kind: "download", conflict: w.conflict }))}
        >
          {downloadChoiceText(s)}
        </button>
        <button
          type="button"
          class="toggle"
          aria-pressed={working.kind === "desktop" ? "true" : "false"}
          disabled={!s.save.foldersAvailable}
          title={s.save.foldersAvailable ? undefined : FOLDERS_NEED_THE_WINDOW}
          aria-describedby={s.save.foldersAvailable ? undefined : reasonId}
          onClick={() => void chooseFolder()}
        >
          Choose folder…
        </button>
      </div>
      {!s.save.foldersAvailable && (
        <p class="note" id={reasonId}>
          {FOLDERS_NEED_THE_WINDOW}
        </p>
      )}
      {failed && (
        <p class="dialog-alert" role="alert">
          Could not open the folder picker. Try again.
        </p>
      )}
      {working.kind === "desktop" && (
        <>
          <p class="destination-folder">{working.label}</p>
          <label class="field">
            <span class="field__label">If a name exists</span>
            <select
              class="select"
              value={working.conflict}
              onChange={(e) => {
                const conflict = (e.currentTarget as HTMLSelectElement).value as ConflictPolicy;
                setWorking((w) => ({ ...w, conflict }));
              }}
            >
              <option value="keep-both">Keep both</option>
              <option value="skip">Skip existing files</option>
            </select>
          </label>
        </>
      )}
    </SettingDialog>
  );
}
