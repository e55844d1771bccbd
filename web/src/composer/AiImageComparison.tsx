import type { ComposerState, Item } from "../state/snapshot";
import { MediaPreview } from "../preview/MediaPreview";
import { EditActions } from "./EditActions";
import type { ShownEdit } from "./shown_edit";

/** In the batch view: the source image beside the assistant's edited picture of it, with the keep and discard. */
export function AiImageComparison({ item, edit, composer, disabled }: { item: Item; edit: ShownEdit; composer: ComposerState; disabled: boolean }) {
  return (
    <section class="ai-comparison panel" aria-label="AI image comparison">
      <h3 class="ai-comparison__heading" title={item.name}>
        {item.name}
      </h3>
      <MediaPreview item={item} preview={null} disabled={disabled} editedOutput={edit.url} />
      <EditActions c={composer} />
    </section>
  );
}
