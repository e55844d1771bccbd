import "./EmptyWorkspace.css";
import { intents } from "../state/workspace_client";

/** Shown when files are in the queue but none is chosen and no batch is open. */
export function NoFileChosen() {
  return (
    <section class="no-file" aria-labelledby="no-file-heading">
      <h1 class="no-file__heading" id="no-file-heading" tabIndex={-1} data-view-heading>
        Choose a file to get started.
      </h1>
      <button type="button" class="button button--primary" aria-haspopup="dialog" onClick={() => void intents.openFiles(false)}>
        Select files
      </button>
    </section>
  );
}
