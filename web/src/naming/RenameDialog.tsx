import "./Naming.css";
import { useEffect, useState } from "preact/hooks";
import { SettingDialog } from "../dialog/SettingDialog";
import { withoutExtension } from "../save/save_rules";
import type { Item, Snapshot } from "../state/snapshot";
import { intents, type NamingMode, previewOutputName } from "../state/workspace_client";

/** "Edit output filename": a name for this file, or the batch pattern, with a live example. */
export function RenameDialog({ s, item, onClose }: { s: Snapshot; item: Item; onClose: () => void }) {
  const [mode, setMode] = useState<NamingMode>("file");
  const [fileText, setFileText] = useState(() => s.naming.overrides[item.id] ?? withoutExtension(item.outputName));
  const [patternText, setPatternText] = useState(s.naming.template);
  const [preview, setPreview] = useState<string | null>(null);
  const text = (mode === "file" ? fileText : patternText).trim();

  useEffect(() => {
    let current = true;
    previewOutputName(item.id, mode, text).then(
      (name) => {
        if (current) setPreview(name);
      },
      () => {
        if (current) setPreview(null);
      },
    );
    return () => {
      current = false;
    };
  }, [item.id, mode, text, s.version]);

  return (
    <SettingDialog
      title="Edit output filename"
      source={item.name}
      initialField="#rename-file-name"
      onClose={onClose}
      onSave={() => {
        if (!s.busy) void intents.renameOutput(item.id, mode, text);
        onClose();
      }}
    >
      <fieldset class="radio-group">
        <legend class="field__label">Apply to</legend>
        <label class="check">
          <input type="radio" name="rename-mode" checked={mode === "file"} onChange={() => setMode("file")} />
          <span>This file only</span>
        </label>
        <label class="check">
          <input type="radio" name="rename-mode" checked={mode === "pattern"} onChange={() => setMode("pattern")} />
          <span>Batch filename pattern</span>
        </label>
      </fieldset>
      {mode === "file" ? (
        <div class="field">
          <label class="field__label" for="rename-file-name">
            Output filename
          </label>
          <input
            id="rename-file-name"
            class="input"
            type="text"
            spellcheck={false}
            aria-label={`Name for ${item.name}`}
            placeholder="Use the batch pattern"
            value={fileText}
            onInput={(e) => setFileText((e.currentTarget as HTMLInputElement).value)}
          />
          <p class="note">The extension follows the output format. Leave blank to use the batch pattern.</p>
        </div>
      ) : (
        <div class="field">
          <label class="field__label" for="rename-pattern">
            File name pattern
          </label>
          <input
            id="rename-pattern"
            class="input"
            type="text"
            spellcheck={false}
            placeholder="{name}-corvelo"
            value={patternText}
            onInput={(e) => setPatternText((e.currentTarget as HTMLInputElement).value)}
          />
          <p class="note">Use {"{name}"}, {"{index}"}, or {"{format}"}. Custom filenames stay unchanged.</p>
        </div>
      )}
      {preview !== null && (
        <p class="rename-preview" aria-live="polite">
          Preview: <strong>{preview}</strong>
        </p>
      )}
    </SettingDialog>
  );
}
