import "./Workspace.css";
import { Footer } from "../footer/Footer";
import { BrandMark, PlusIcon } from "./icons";

/** The main window: header, the current work (empty for now) and the footer. */
export function Workspace() {
  return (
    <div class="workspace">
      <header class="workspace__header">
        <span class="brand">
          <BrandMark />
          <span class="brand__name">Corvelo</span>
        </span>
      </header>
      <main class="workspace__main">
        <EmptyWorkspace />
      </main>
      <Footer />
    </div>
  );
}

/** What the workspace shows before any media has been added. */
function EmptyWorkspace() {
  return (
    <section class="empty" aria-labelledby="empty-heading">
      <p class="empty__eyebrow">YOUR MEDIA, MADE READY</p>
      <h1 class="empty__heading" id="empty-heading">
        A quick change.
        <br />
        A whole batch.
      </h1>
      <p class="empty__lede">
        Convert, trim and resize on this device.
        <br />
        Generative edits ask before uploading.
      </p>
      <div class="empty__actions">
        <button type="button" class="button button--primary" disabled title="Adding files arrives soon">
          <PlusIcon />
          Choose files
        </button>
        <p class="empty__drop-hint">or drop video and audio here</p>
      </div>
      <button type="button" class="button button--text" disabled>
        Try a generated sample
      </button>
    </section>
  );
}
