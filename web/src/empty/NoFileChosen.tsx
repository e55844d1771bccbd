import "./EmptyWorkspace.css";

/** Shown when files are in the queue but none is chosen and no batch is open. */
export function NoFileChosen() {
  // The files dialog that "Select files" opens is not part of the screen yet.
  return (
    <section class="no-file" aria-labelledby="no-file-heading">
      <h1 class="no-file__heading" id="no-file-heading">
        Choose a file to get started.
      </h1>
      <button type="button" class="button button--primary" disabled>
        Select files
      </button>
    </section>
  );
}
