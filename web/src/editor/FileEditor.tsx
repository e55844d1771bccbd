import "./Editor.css";
import { OutputNameButton } from "../naming/OutputNameButton";
import type { Item } from "../state/snapshot";
import { itemFacts } from "../workspace/rules";

/** One file open for editing: its preview, facts and output name. The tools arrive with their own panels. */
export function FileEditor({ item, renameDisabled, onRename }: { item: Item; renameDisabled: boolean; onRename: (item: Item) => void }) {
  return (
    <section class="file-editor panel" aria-label={`Editing ${item.name}`}>
      <div class="file-editor__stage">
        <SourcePreview item={item} />
      </div>
      <div class="file-editor__caption">
        <p class="file-editor__name" title={item.name}>
          {item.name}
        </p>
        <p class="file-editor__facts">{itemFacts(item)}</p>
        <OutputNameButton item={item} disabled={renameDisabled} onRename={onRename} />
      </div>
    </section>
  );
}

function SourcePreview({ item }: { item: Item }) {
  const alt = `Preview of ${item.name}`;
  if (item.preview === undefined) {
    return item.thumbnail !== undefined ? <img src={item.thumbnail} alt={alt} /> : <p class="file-editor__none">{item.inputFormat}</p>;
  }
  if (item.kind === "video" && (item.previewType ?? "video/").startsWith("video/")) {
    const shape = item.width > 0 && item.height > 0 ? { aspectRatio: `${item.width} / ${item.height}` } : undefined;
    return <video src={item.preview} controls preload="metadata" poster={item.thumbnail} aria-label={alt} style={shape} />;
  }
  if (item.kind === "audio") {
    return <audio src={item.preview} controls preload="metadata" aria-label={alt} />;
  }
  return <img src={item.preview} alt={alt} />;
}
