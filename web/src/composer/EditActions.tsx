import "./Composer.css";
import type { ComposerState } from "../state/snapshot";
import { intents } from "../state/workspace_client";

/**
 * What the user does with the assistant's edited pictures, placed where the
 * edit is compared with its source: which one to show (several in a batch),
 * keep them as new files, or discard them.
 */
export function EditActions({ c }: { c: ComposerState }) {
  if (c.previews.length === 0) return null;
  return (
    <div class="edit-actions" role="group" aria-label="Edited preview">
      {c.batch && (
        <label class="field edit-actions__chooser">
          <span class="field__label">Preview edited image</span>
          <select
            class="select"
            value={String(c.shownPreview ?? 0)}
            onChange={(event) => void intents.composerShowPreview(Number((event.target as HTMLSelectElement).value))}
          >
            {c.previews.map((preview, index) => (
              <option key={preview.url} value={String(index)}>
                {preview.name}
              </option>
            ))}
          </select>
        </label>
      )}
      <div class="edit-actions__buttons">
        <button type="button" class="button button--primary" disabled={!c.canKeep} onClick={() => void intents.composerKeepPreviews()}>
          {c.keepLabel}
        </button>
        <button type="button" class="button button--quiet" disabled={c.busy} onClick={() => void intents.composerDiscardPreviews()}>
          Discard previews
        </button>
      </div>
    </div>
  );
}
