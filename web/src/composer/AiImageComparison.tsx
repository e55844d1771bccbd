import type { Item } from "../state/snapshot";
import { MediaPreview } from "../preview/MediaPreview";
import type { ShownEdit } from "./shown_edit";

/** In the batch view: the source image beside the assistant's edited picture of it. */
export function AiImageComparison({ item, edit, disabled }: { item: Item; edit: ShownEdit; disabled: boolean }) {
  return (
    <section class="ai-comparison panel" aria-label="AI image comparison">
      <h3 class="ai-comparison__heading">{item.name}</h3>
      <MediaPreview item={item} preview={null} disabled={disabled} editedOutput={edit.url} />
    </section>
  );
}
